#pragma once
// How the Windows process runner hands a batch file to cmd.exe (Windows
// units only).
#include <string>
#include <string_view>
#include <vector>

namespace qh::win {

// The variable of the child's environment that holds the batch file's path.
// The runner always sets it itself, replacing any value it inherited.
inline constexpr std::string_view kBatchFileVariable = "QH_LAUNCHER";

// The command line that has cmd.exe (at interpreter) run the batch file
// named by kBatchFileVariable with words as its arguments:
//   "<interpreter>" /d /v:off /s /c ""%QH_LAUNCHER%" word..."
// The path itself never appears on the line, so nothing in it ("%", "!",
// "^", "&", parentheses, blanks) is read by cmd.exe as its own syntax.
std::wstring batchCommandLine(const std::wstring& interpreter,
                              const std::vector<std::string>& words);

// The command line of a program that is no batch file: the program's name
// and each argument quoted so that the C runtime reads them back as listed.
std::wstring argumentLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace qh::win
