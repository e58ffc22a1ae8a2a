/* A tiny Windows program for the Wine tests: it writes where it runs from
   (GetModuleFileNameW) and the MyPath value it reads through the registry API
   into marker.txt beside itself, as UTF-8, one per line. */
#include <windows.h>

static void AppendUtf8(char* out, int room, const wchar_t* text) {
  int used = lstrlenA(out);
  int made = WideCharToMultiByte(CP_UTF8, 0, text, -1, out + used, room - used, NULL, NULL);
  if (made > 0) lstrcatA(out, "\n");
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
  wchar_t module[MAX_PATH];
  wchar_t myPath[1024] = L"";
  wchar_t marker[MAX_PATH + 16];
  char text[4096] = "";
  DWORD size = sizeof myPath;
  DWORD written = 0;
  HANDLE file;
  wchar_t* slash;
  (void)instance;
  (void)previous;
  (void)line;
  (void)show;

  if (GetModuleFileNameW(NULL, module, MAX_PATH) == 0) return 1;
  RegGetValueW(HKEY_CURRENT_USER, L"Software\\Korvane\\Tavolin", L"MyPath", RRF_RT_REG_SZ, NULL, myPath,
               &size);
  AppendUtf8(text, sizeof text, module);
  AppendUtf8(text, sizeof text, myPath);

  lstrcpyW(marker, module);
  slash = wcsrchr(marker, L'\\');
  if (slash == NULL) return 1;
  lstrcpyW(slash + 1, L"marker.txt");
  file = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  WriteFile(file, text, (DWORD)lstrlenA(text), &written, NULL);
  CloseHandle(file);
  return 0;
}
