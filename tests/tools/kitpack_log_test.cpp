// kitpack log: the installation log in UTF-8 with every error record
// spelled out. A real failed run (a file missing from the diskette, the
// operator going on once and then leaving), and logs as the error dialog
// writes them for the records a run rarely reaches.
#include <gtest/gtest.h>

#include <string>

#include "host/cp866.h"
#include "support/installer_run.h"
#include "support/small_kit.h"

namespace {

using namespace kit_test;

RunResult kitpack_log(const fs::path& log, const fs::path& work) {
    return run_program(KIT_KITPACK_BINARY, {"log", log.string()}, work, work / "kitpack");
}

// The log as the DOS program writes it: CP866, CR LF.
std::string dos_text(const std::string& utf8) {
    std::string out;
    for (char c : cp866::from_utf8(utf8)) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const std::string message_0 =
    "    text: Данный  файл  на дискете  отсутствует.\n"
    "          Возможно Вы используете НЕ ТУ дискету!\n"
    "          Пожалуйста, вставьте  нужную  дискету.\n";

TEST(KitpackLog, AFailedRunSpelledOut) {
    // The second file of the kit is on no diskette: the diskette is asked
    // for (not logged), the missing file is reported, the operator goes on
    // once with Enter, and ends the run with F10.
    SmallKit kit({{"extra.txt", 16384}});
    RunResult run = kit.install({}, "Enter Enter Enter Enter F10");
    ASSERT_EQ(run.status, 0) << run.err;
    fs::path log = kit.c() / "INS_INFO.$$$";
    ASSERT_TRUE(fs::exists(log));
    RunResult r = kitpack_log(log, kit.root.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // Two records of message 0, each with its context line, which in the
    // file stands after the previous record's message, on its last line.
    const std::string record =
        "message 0 (written as Type=   0), Errno=2 (No such file or directory)\n";
    const std::string context = "    context: Не найден файл A:extra.txt\n";
    std::size_t first = r.out.find("*** error record, log line ");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(record + "    prompt mode 2: the operator went on with Enter\n" + context + message_0 +
                         "*** error record, log line "),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(record + "    prompt mode 1, or 2 with F10: the run ended here\n" + context +
                                message_0))
        << r.out;
    // The records before the errors are there as written.
    EXPECT_EQ(r.out.rfind("Директория \\KOVRA\\\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(KitpackLog, RecordsAsTheErrorDialogWritesThem) {
    struct Case {
        const char* what;
        std::string log;        // UTF-8, LF: written as CP866, CR LF
        std::string listing;    // what kitpack log prints
    } cases[] = {
        {"message 267 completed with the program, then more records",
         "Error! Type= 10b, Errno=0\nВНИМАНИЕ ! Для корректной установки необходимо\nхотя бы раз запустить программу\n"
         "Бухгалтерия\nПосле ее запуска повторите установку.\nnext\n",
         "*** error record, log line 1: message 267 (written as Type= 10b), Errno=0 (Error 0)\n"
         "    prompt mode 1: any key ended the run\n"
         "    text: ВНИМАНИЕ ! Для корректной установки необходимо\n"
         "          хотя бы раз запустить программу\n"
         "          Бухгалтерия\n"
         "          После ее запуска повторите установку.\n"
         "next\n"},
        {"the system error line after the message",
         "before\nОшибка создания c:\\config.sys\nError! Type=   2, Errno=5\nНевозможно создать данный файл.\n"
         "Обратитесь  в  компанию  КОВРА!DOS report: Permission denied ( 5)\n",
         "before\n"
         "*** error record, log line 2: message 2 (written as Type=   2), Errno=5 (Permission denied)\n"
         "    prompt mode 1: any key ended the run\n"
         "    context: Ошибка создания c:\\config.sys\n"
         "    text: Невозможно создать данный файл.\n"
         "          Обратитесь  в  компанию  КОВРА!\n"
         "    DOS report: Permission denied ( 5)\n"},
        {"a record on the last line of the message before it",
         "Не найден файл A:x.let\nError! Type=   0, Errno=2\nДанный  файл  на дискете  отсутствует.\n"
         "Возможно Вы используете НЕ ТУ дискету!\nПожалуйста, вставьте  нужную  дискету.Error! Type= 103, Errno=0\n"
         "ВНИМАНИЕ !!! Ваш установочный комплект\nпредназначен  для  наложения  новой  версии\n"
         "программы на более раннюю!  Но на выбранном\nВами диске таковая отсутствует. Укажите при\n"
         "запуске правильный диск!",
         "*** error record, log line 1: message 0 (written as Type=   0), Errno=2 (No such file or directory)\n"
         "    prompt mode 2: the operator went on with Enter\n"
         "    context: Не найден файл A:x.let\n" + message_0 +
         "*** error record, log line 5: message 259 (written as Type= 103), Errno=0 (Error 0)\n"
         "    prompt mode 1: any key ended the run\n"
         "    text: ВНИМАНИЕ !!! Ваш установочный комплект\n"
         "          предназначен  для  наложения  новой  версии\n"
         "          программы на более раннюю!  Но на выбранном\n"
         "          Вами диске таковая отсутствует. Укажите при\n"
         "          запуске правильный диск!\n"},
        {"an unlisted code",
         "Error! Type= 312, Errno=30\nНеизвестная ошибка: 0x0312",
         "*** error record, log line 1: message 786 (written as Type= 312), Errno=30 (Unknown error)\n"
         "    prompt mode 1: an unlisted code; any key ended the run\n"
         "    text: Неизвестная ошибка: 0x0312\n"},
        {"a record whose text is not this version's, and control characters",
         "Error! Type= 108, Errno=0\nother words\nesc \x1b[2J and bell \a\n",
         "*** error record, log line 1: message 264 (written as Type= 108), Errno=0 (Error 0)\n"
         "    prompt mode 1: any key ended the run\n"
         "    text: (not the text of message 264 in this version; the log goes on as written)\n"
         "other words\n"
         "esc ^[[2J and bell ^G\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir / "INS_INFO.$$$", dos_text(c.log));
        RunResult r = kitpack_log(dir / "INS_INFO.$$$", dir.path);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(r.out, c.listing) << c.what;
    }
    RunResult missing = kitpack_log(dir / "NO_SUCH.$$$", dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kitpack log: " + (dir / "NO_SUCH.$$$").string() + ": cannot be read\n");
}

}  // namespace
