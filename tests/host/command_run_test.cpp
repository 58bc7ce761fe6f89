// The command interpreter running programs: lookup along PATH, host
// executables with redirection, archives and what cannot be run.
#include <sys/stat.h>

#include "fs_test_fixture.h"
#include "host/fs/fs_internal.h"

namespace {

// Drives A and C are backed by the directories a and c under the temporary tree, where put and get
// place and read the files the commands name.
struct RunTest : FsTest {
    void SetUp() override {
        FsTest::SetUp();
        map('A', "a");
        map('C', "c");
        host_allow_host_programs(true);
    }
    void put_program(const std::string& rel, const std::string& text) {
        put(rel, text);
        // Mode 0755 lets the host execute the written script, as each test's programs must be.
        chmod((tmp / rel).c_str(), 0755);
    }
};

}  // namespace

TEST_F(RunTest, HostProgramGetsRedirectedInputDosEnvironmentAndDirectory) {
    // HOME is unset or empty in the child, so the script prints none for it, while KIT comes from
    // the DOS environment; pwd shows the host directory behind C:\KOVRA, and the exit status 3 is
    // what dos_system returns.
    put_program("a/SHOW.EXE",
                "#!/bin/sh\n"
                "read answer\n"
                "echo \"answer=$answer args=$1,$2 kit=$KIT home=${HOME:-none}\"\n"
                "pwd\n"
                "exit 3\n");
    put("a/ECHO.ECH", "Y\r\n");
    kit_test::fs::create_directories(tmp / "c/KOVRA");
    ASSERT_TRUE(host_env_set("KIT=demo"));
    dos_setdisk(2);
    ASSERT_EQ(0, dos_chdir("C:\\KOVRA"));

    EXPECT_EQ(3, dos_system("A:\\SHOW.EXE one two <<A:\\ECHO.ECH >C:\\OUT.TXT"));
    std::string out = get("c/OUT.TXT");
    std::string cwd = kit_test::fs::canonical(tmp / "c/KOVRA").string();
    // The input line Y\r\n reaches read with only the newline removed, so answer keeps its \r;
    // each newline the script prints arrives in OUT.TXT as \r\n.
    EXPECT_EQ("answer=Y\r args=one,two kit=demo home=none\r\n" + cwd + "\r\n", out);

    // Without redirection the input is empty; the extension may be left out.
    dos_setdisk(0);
    // With drive A current, show is found there as SHOW.EXE; read gets nothing, and with one
    // argument $2 is empty, giving args=x,.
    EXPECT_EQ(3, dos_system("show x >C:\\OUT.TXT"));
    EXPECT_NE(std::string::npos, get("c/OUT.TXT").find("answer= args=x,"));
    // The redirection may touch the program name, as the archives are run.
    EXPECT_EQ(3, dos_system("show.exe<< echo.ech>C:\\OUT.TXT"));
    EXPECT_NE(std::string::npos, get("c/OUT.TXT").find("answer=Y\r args=,"));
}

TEST_F(RunTest, ProgramsAreFoundAlongTheDosPath) {
    put_program("c/TOOLS/OK.COM", "#!/bin/sh\nexit 0\n");
    EXPECT_NE(0, dos_system("ok"));
    EXPECT_EQ(DOS_ENOFILE, dos_errno);
    ASSERT_TRUE(host_env_set("PATH=C:\\NONE;;C:\\TOOLS"));
    EXPECT_EQ(0, dos_system("ok"));
    // dos_putenv replaces the PATH set above, so only empty entries are left and the lookup fails
    // again.
    ASSERT_EQ(0, dos_putenv("PATH=;"));
    EXPECT_NE(0, dos_system("ok"));
}

TEST_F(RunTest, WhatCannotBeRunFails) {
    put("a/TEXT.EXE", "MZ not a host program");
    put_program("a/NOEXEC.EXE", "#!/nonexistent/interpreter\n");
    put("a/GO.BAT", "echo hi\r\n");
    put("a/IN.TXT", "x");
    struct Case { const char* command; int expected_errno; } cases[] = {
        {"A:\\NOPE.EXE", DOS_ENOFILE},
        {"A:\\TEXT.EXE", DOS_ENOEXEC},
        {"A:\\NOEXEC.EXE", DOS_ENOEXEC},
        {"A:\\GO", DOS_ENOEXEC},
        {"A:\\TEXT.EXE <A:\\MISSING.TXT", DOS_ENOFILE},
        {"", DOS_EINVAL},
        {"A:\\TEXT.EXE >", DOS_EINVAL},
    };
    for (const auto& c : cases) {
        dos_errno = 0;
        EXPECT_NE(0, dos_system(c.command)) << c.command;
        EXPECT_EQ(c.expected_errno, dos_errno) << c.command;
    }
}

TEST_F(RunTest, OutputThatCannotBeWrittenFailsTheCommand) {
    put_program("a/TALK.EXE", "#!/bin/sh\necho a line longer than what the disk holds\nexit 0\n");
    setenv("KIT_TEST_DISK_FULL", "C:8", 1);
    fs_faults_reset();
    // fs_faults_reset reads the variable when it runs, so removing it at once leaves the fault
    // set; the reset below, run without it, clears the fault and the same command succeeds.
    unsetenv("KIT_TEST_DISK_FULL");
    EXPECT_NE(0, dos_system("A:\\TALK.EXE >C:\\OUT.TXT"));
    EXPECT_EQ(DOS_EDISKFULL, dos_errno);
    fs_faults_reset();
    EXPECT_EQ(0, dos_system("A:\\TALK.EXE >C:\\OUT.TXT"));
}
