"""The installer and its X display: many starts on a server that resets between
clients, a display that is not there, and a display that goes away."""

import os
import subprocess
import unittest

from harness import DESTINATION, Installation


class DisplayTest(unittest.TestCase):
    def test_fifty_starts_on_a_server_that_resets_between_clients(self):
        # The harness's Xvfb runs without -noreset. Once the first start is up the
        # test lets go of its own connection, so each time the installer ends the
        # server resets, and the next start follows at once: every start meets a
        # server that may be resetting.
        run = Installation(self)
        statuses = []
        for number in range(50):
            run.start()
            dialog = run.wait_window(DESTINATION)
            run.xvfb.release()  # from now on the installer is the only client
            run.press(dialog, "Escape")
            statuses.append(run.wait_exit())
            self.assertEqual(run.stderr, "", f"start {number + 1}")
        self.assertEqual(statuses, [0] * 50)

    def test_a_display_that_is_not_there_is_one_line_and_status_zero(self):
        run = Installation(self)
        for display in (":9999", "unix:/nonexistent/socket"):
            with self.subTest(display=display):
                env = dict(run.env, DISPLAY=display)
                env.pop("QT_QPA_PLATFORM")
                env.pop("WAYLAND_DISPLAY", None)
                result = subprocess.run([os.path.join(run.medium, "Setup")], cwd=run.medium, env=env,
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.splitlines(), [
                    "Setup: cannot show the installer: no display is available (DISPLAY and "
                    "WAYLAND_DISPLAY name none that can be opened)."])

    def test_a_display_that_goes_away_is_one_line_and_status_zero(self):
        run = Installation(self)
        run.start()
        run.wait_window(DESTINATION)
        run.xvfb.stop()
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.stderr.splitlines(),
                         ["Setup: cannot show the installer: the display went away."])


if __name__ == "__main__":
    unittest.main()
