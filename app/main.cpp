// The process entry.
#include "app/Setup.h"

int main() { return SetupMain(); }
