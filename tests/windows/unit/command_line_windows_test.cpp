// The command line that runs a batch file through cmd.exe, character for
// character: the path of the batch file is never on it.
#include <gtest/gtest.h>

#include "platform/windows/command_line.h"

namespace qh {
namespace {

TEST(WindowsBatchCommandLine, PathTravelsInTheVariableWordsOnTheLine) {
    const std::wstring cmd = L"C:\\windows\\system32\\cmd.exe";
    struct Case {
        std::vector<std::string> words;
        std::wstring line;
    } cases[] = {
        {{"clean", "package", "-DskipTests", "-q"},
         L"\"C:\\windows\\system32\\cmd.exe\" /d /v:off /s /c "
         L"\"\"%QH_LAUNCHER%\" clean package -DskipTests -q\""},
        {{}, L"\"C:\\windows\\system32\\cmd.exe\" /d /v:off /s /c \"\"%QH_LAUNCHER%\"\""},
        // Words with blanks or characters cmd.exe acts on are quoted; an
        // empty word stays a word.
        {{"a b", "x&y", "(1)", "", "-Dk=v"},
         L"\"C:\\windows\\system32\\cmd.exe\" /d /v:off /s /c "
         L"\"\"%QH_LAUNCHER%\" \"a b\" \"x&y\" \"(1)\" \"\" \"-Dk=v\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(win::batchCommandLine(cmd, c.words), c.line);
    EXPECT_EQ(win::kBatchFileVariable, "QH_LAUNCHER");
}

}  // namespace
}  // namespace qh
