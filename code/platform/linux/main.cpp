// The process entry point, linked only into applications (test programs use
// GoogleTest's own main and call marn_main themselves).
#include "platform/linux/entry.h"

int main(int argc, char** argv, char** envp) { return marn_main(argc, argv, envp); }
