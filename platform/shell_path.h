// The app's own programs and files inside command lines: NAS paths under
// the system root, written so that the shell reads each as one word.
#ifndef PLATFORM_SHELL_PATH_H_
#define PLATFORM_SHELL_PATH_H_

#include <string>

// Nas_Path(nas_path) as it stands when every byte is one the shell takes
// literally (letters, digits and "/._-+:,@%="); otherwise in single quotes,
// each quote inside written as '\''.
// REQUIRES: nas_path is absolute.
std::string Shell_Nas_Path(const char* nas_path);

#endif  // PLATFORM_SHELL_PATH_H_
