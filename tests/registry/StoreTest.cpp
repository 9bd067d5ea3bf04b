#include "ChildProcess.h"
#include "TestMachine.h"

#include "registry/RegStore.h"
#include "registry/Registry.h"
#include "runtime/Exceptions.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi\\Sorvanta]\r\n";

using BadStore = MachineTest;
using NoFullAccess = MachineTest;
using SharedStore = MachineTest;

std::string deepSection(int depth) {
    std::string line = "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < depth; ++i)
        line += "\\a";
    return line + "]\r\n";
}

// Runs body(p) for p = 0 .. processes-1, each in a process of its own, all at once; each must
// give 0.
void atOnce(int processes, const std::function<int(int)>& body) {
    const std::vector<ChildResult> children = RunAtOnce(processes, body);
    for (std::size_t p = 0; p < children.size(); ++p)
        EXPECT_EQ(children[p].exitCode, 0) << "process " << p << ": " << children[p].told;
}

// Checks for a child: what failed, or empty.
std::string check(bool ok, const std::string& what) {
    return ok ? std::string() : what + "; ";
}

} // namespace

TEST_F(BadStore, IsNeitherUsedNorTouchedAndItsLineIsNamed) {
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"Windows Registry Editor Version 4.00\r\n" + kKey, 1},
        {kHead + kKey + "\"Firma_Navn\"=\"C:\\Firma\"\r\n", 4},
        {kHead + kKey + "\"Satser_MVA\"=dword:xyz\r\n", 4},
        {kHead + kKey + "\r\n\r\n\"A\"=\"b\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kaltrovi\r\n", 7},
        // Deeper than the registry's 512 levels: neither a crash nor a rewrite of every level.
        {kHead + deepSection(5'000), 3},
        {kHead + deepSection(60'000), 3},
        // Lines that end in CR alone.
        {"Windows Registry Editor Version 5.00\r\r" + kKey.substr(0, kKey.size() - 2) + "\r", 1},
    };
    for (const auto& c : cases) {
        machine.WriteStore(c.text);
        testing::internal::CaptureStderr();
        // Every access that needs the content fails with the file, the line and the reason.
        const std::string raised = "The registry store " + machine.StorePath().string() +
                                   " cannot be read: line " + std::to_string(c.line) + ": ";
        const std::function<void(TRegistry&)> accesses[] = {
            [](TRegistry& reg) { reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta\\", false); },
            [](TRegistry& reg) { reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta\\Bruker", true); },
            [](TRegistry& reg) { reg.OpenKeyReadOnly("SOFTWARE\\Kaltrovi\\Sorvanta"); },
            [](TRegistry& reg) { reg.KeyExists("SOFTWARE"); },
        };
        for (const auto& access : accesses) {
            TRegistry reg;
            try {
                access(reg);
                ADD_FAILURE() << "no failure for line " << c.line;
            } catch (const ERegistryStoreError& e) {
                EXPECT_EQ(e.Message().find(raised), 0u) << e.Message();
                EXPECT_GT(e.Message().size(), raised.size());
            }
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(machine.ReadStore(), c.text);
        const std::string where =
            machine.StorePath().string() + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(said.find(where), 0u) << said;
        // Said once for this version of the file, not at every open.
        EXPECT_EQ(said.find(where, 1), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
    const auto leftovers = std::distance(fs::directory_iterator(machine.Path()), {});
    EXPECT_LE(leftovers, 2); // the store and its lock file, no temporary copies
}

TEST_F(BadStore, KeyGoneOrStoreBrokenAfterOpeningFailsTheAccess) {
    machine.WriteStore(kHead + kKey + "\"A\"=\"b\"\r\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false));
    const std::string broken = kHead + kKey + "\"A\"=\"b\r\n";
    machine.WriteStore(broken);
    testing::internal::CaptureStderr();
    EXPECT_THROW(
        {
            try {
                reg.ReadString("A");
            } catch (const ERegistryException& e) {
                EXPECT_EQ(e.Message(), "Failed to get data for 'A'");
                throw;
            }
        },
        ERegistryException);
    EXPECT_THROW(
        {
            try {
                reg.WriteString("A", "c");
            } catch (const ERegistryException& e) {
                EXPECT_EQ(e.Message(), "Failed to set data for 'A'");
                throw;
            }
        },
        ERegistryException);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine.ReadStore(), broken);

    // The key removed by someone else while it was open: nothing to read, the write refused.
    machine.WriteStore(kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n");
    EXPECT_EQ(reg.ReadString("A"), "");
    EXPECT_THROW(reg.WriteString("A", "c"), ERegistryException);
    EXPECT_EQ(machine.ReadStore(), kHead + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n");
}

TEST_F(NoFullAccess, StoreThatMayNotBeWritten) {
    const std::string text = kHead + kKey + "\"Brukernavn\"=\"Kontor\"\r\n";
    machine.WriteStore(text);
    fs::permissions(machine.StorePath(), fs::perms(0444));
    const std::string failed = CheckInChild(
        [] {
            std::string f;
            TRegistry full;
            f += check(!full.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta\\", false), "opened fully");
            f += check(!full.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta\\Bruker", true), "created");
            TRegistry reader(KEY_READ);
            f += check(reader.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta\\", false), "no read access");
            f += check(reader.ReadString("Brukernavn") == "Kontor", "read wrong");
            try {
                reader.WriteString("Brukernavn", "Annen");
                f += "wrote through a key opened for reading; ";
            } catch (const ERegistryException& e) {
                f += check(e.Message() == "Failed to set data for 'Brukernavn'", e.Message());
            }
            TRegistry config;
            f += check(config.OpenKeyReadOnly("SOFTWARE\\Kaltrovi\\Sorvanta"), "no read-only");
            f += check(config.ReadString("Brukernavn") == "Kontor", "read-only read wrong");
            return f;
        },
        {.asNobody = true});
    EXPECT_EQ(failed, "");
    EXPECT_EQ(machine.ReadStore(), text);
}

// An account that may not read the store has no access to its keys, as on Windows: nothing is
// opened and nothing raised.
TEST_F(NoFullAccess, StoreThatMayNotBeRead) {
    machine.WriteStore(kHead + kKey + "\"Brukernavn\"=\"Kontor\"\r\n");
    fs::permissions(machine.StorePath(), fs::perms(0200));
    EXPECT_EQ(CheckInChild(
                  [] {
                      std::string f;
                      TRegistry full;
                      f += check(!full.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", true), "opened");
                      TRegistry reader(KEY_READ);
                      f += check(!reader.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false), "read");
                      f += check(!reader.OpenKeyReadOnly("SOFTWARE\\Kaltrovi"), "read-only");
                      f += check(!reader.KeyExists("SOFTWARE"), "exists");
                      return f;
                  },
                  {.asNobody = true}),
              "");
}

TEST_F(NoFullAccess, MachineFolderThatMayNotBeWritten) {
    fs::permissions(machine.Path(), fs::perms(0555));
    EXPECT_EQ(CheckInChild(
                  [] {
                      TRegistry reg;
                      return check(!reg.OpenKey("SOFTWARE\\Kaltrovi", true), "opened");
                  },
                  {.asNobody = true}),
              "");
    EXPECT_FALSE(fs::exists(machine.StorePath()));

    // A store it may write, in a folder where it cannot replace it, gives no full access either.
    fs::permissions(machine.Path(), fs::perms(0755));
    machine.WriteStore(kHead + kKey);
    fs::permissions(machine.StorePath(), fs::perms(0666));
    fs::permissions(machine.Path(), fs::perms(0555));
    EXPECT_EQ(CheckInChild(
                  [] {
                      TRegistry reg;
                      return check(!reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false), "opened");
                  },
                  {.asNobody = true}),
              "");
}

TEST_F(SharedStore, ProcessesWritingAtOnceLoseNoWrite) {
    constexpr int kProcesses = 6;
    constexpr int kWrites = 40;
    atOnce(kProcesses, [](int p) {
        int failures = 0;
        for (int i = 0; i < kWrites; ++i) {
            TRegistry reg;
            // A shared key and one of the process's own, both made as they are needed.
            const std::string own = "SOFTWARE\\Kaltrovi\\P" + std::to_string(p);
            const std::string name = "V" + std::to_string(p) + "_" + std::to_string(i);
            if (!reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", true))
                ++failures;
            else
                reg.WriteString(name, "verdi " + name);
            if (!reg.OpenKey("\\" + own + "\\K" + std::to_string(i), true))
                ++failures;
        }
        return failures;
    });
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false));
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i) {
            const std::string name = "V" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(reg.ReadString(name), "verdi " + name);
            EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Kaltrovi\\P" + std::to_string(p) + "\\K" +
                                      std::to_string(i)));
        }
}

// A store shared through a symbolic link is read and written at its target: the link stays a
// link, the temporary file goes beside the target, and writers through the link and at the
// target share one lock.
TEST_F(SharedStore, AStoreBehindASymbolicLinkIsWrittenAtItsTarget) {
    const fs::path shared = machine.Path() / "felles";
    fs::create_directories(shared);
    const fs::path target = shared / "HKEY_LOCAL_MACHINE.reg";
    const struct {
        const char* form;
        std::vector<std::pair<fs::path, fs::path>> links; // link, what it points to
    } cases[] = {
        {"absolute", {{machine.StorePath(), target}}},
        {"relative", {{machine.StorePath(), "felles/HKEY_LOCAL_MACHINE.reg"}}},
        {"a link to a link",
         {{machine.StorePath(), "mellom.reg"},
          {machine.Path() / "mellom.reg", "felles/HKEY_LOCAL_MACHINE.reg"}}},
    };
    for (const auto& c : cases) {
        std::ofstream(target, std::ios::binary | std::ios::trunc) << kHead << kKey;
        for (const auto& [link, to] : c.links) {
            fs::remove(link);
            fs::create_symlink(to, link);
        }
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false)) << c.form;
            reg.WriteString("Delt", c.form);
            EXPECT_EQ(reg.ReadString("Delt"), c.form);
        }
        EXPECT_TRUE(fs::is_symlink(machine.StorePath())) << c.form;
        EXPECT_NE(machine.ReadStore().find(std::string("\"Delt\"=\"") + c.form + "\""),
                  std::string::npos)
            << c.form;
        EXPECT_TRUE(fs::exists(target.string() + ".lock")) << c.form;
        // Beside the link nothing; beside the target only the lock.
        for (const fs::path& folder : {machine.Path(), shared})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().string().find(".reg.") != std::string::npos) {
                    EXPECT_EQ(entry.path(), target.string() + ".lock") << c.form;
                }
    }

    // A target that cannot be parsed is named as the file that is wrong.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << kHead << kKey << "\"A\"=\"b\r\n";
    testing::internal::CaptureStderr();
    try {
        TRegistry().KeyExists("SOFTWARE");
        ADD_FAILURE() << "no failure";
    } catch (const ERegistryStoreError& e) {
        EXPECT_EQ(e.Message().rfind(
                      "The registry store " + target.string() + " cannot be read: line 4: ", 0),
                  0u)
            << e.Message();
    }
    testing::internal::GetCapturedStderr();
    std::ofstream(target, std::ios::binary | std::ios::trunc) << kHead << kKey;

    // Writers through the link and writers at the target, at once: no write is lost.
    constexpr int kProcesses = 4;
    constexpr int kWrites = 25;
    atOnce(kProcesses, [&](int p) {
        ::setenv("VAREKONV_MACHINE", (p % 2 ? shared : machine.Path()).c_str(), 1);
        for (int i = 0; i < kWrites; ++i) {
            TRegistry reg;
            if (!reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false))
                return 1;
            reg.WriteString("V" + std::to_string(p) + "_" + std::to_string(i), "x");
        }
        return 0;
    });
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false));
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(reg.ReadString("V" + std::to_string(p) + "_" + std::to_string(i)), "x");
}

namespace {

// What a folder holds besides the given names.
std::vector<std::string> othersIn(const fs::path& folder, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

} // namespace

// Writers killed while they write leave their temporary files; the next write removes them,
// and only them.
TEST_F(SharedStore, TemporaryFilesOfKilledWritersAreRemovedByTheNextWrite) {
    std::string text = kHead + kKey;
    for (int i = 0; i < 100'000; ++i)
        text += "\"Verdi" + std::to_string(i) + "\"=\"" + std::string(20, 'x') + "\"\r\n";
    machine.WriteStore(text);
    const std::vector<std::string> known = {"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock",
                                            "HKEY_LOCAL_MACHINE.reg.backup",
                                            "HKEY_LOCAL_MACHINE.reg.old"};
    std::size_t left = 0;
    for (int attempt = 0; attempt < 50 && left == 0; ++attempt) {
        ChildProcess writer([](ChildProcess&) -> int {
            for (int i = 0;; ++i) {
                TRegistry reg;
                if (reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false))
                    reg.WriteString("Teller", std::to_string(i));
            }
        });
        // Killed as soon as its temporary file shows.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (othersIn(machine.Path(), known).empty() &&
               std::chrono::steady_clock::now() < deadline) {
        }
        writer.Kill(SIGKILL);
        writer.Wait();
        left = othersIn(machine.Path(), known).size();
    }
    ASSERT_GE(left, 1u) << "no writer was killed while it wrote";
    // Files of the store's name that no writer made.
    for (const char* name : {"HKEY_LOCAL_MACHINE.reg.backup", "HKEY_LOCAL_MACHINE.reg.old"})
        std::ofstream(machine.Path() / name) << kHead;

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Kaltrovi\\Sorvanta", false));
    reg.WriteString("Etter", "ja");
    EXPECT_EQ(othersIn(machine.Path(), known), std::vector<std::string>());
    EXPECT_TRUE(fs::exists(machine.Path() / "HKEY_LOCAL_MACHINE.reg.backup"));
    EXPECT_TRUE(fs::exists(machine.Path() / "HKEY_LOCAL_MACHINE.reg.old"));
    EXPECT_EQ(reg.ReadString("Verdi99999"), std::string(20, 'x'));
}

// A write that fails says why, once, and changes nothing: a file size limit stops the new
// version half written; a folder the account may not write lets no new version be made.
TEST_F(BadStore, AWriteThatFailsSaysWhyOnce) {
    const std::string text = kHead + kKey + "\"A\"=\"" + std::string(10'000, 'a') + "\"\r\n";
    const struct {
        const char* occasion;
        bool asNobody;
        const char* reason;
    } cases[] = {
        {"size limit", false, "File too large"},
        {"folder not writable", true, "Permission denied"},
    };
    for (const auto& c : cases) {
        machine.WriteStore(text);
        TRegistry().KeyExists("SOFTWARE"); // makes the lock file
        fs::permissions(machine.StorePath(), fs::perms(0666));
        if (c.asNobody)
            fs::permissions(machine.Path(), fs::perms(0555));
        const std::string store = machine.StorePath().string();
        const std::string failed = CheckInChild(
            [&] {
                if (!c.asNobody) {
                    ::signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{4096, 4096}; // room for what is said, not for the store
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                }
                testing::internal::CaptureStderr();
                const auto change = [](registry::Key& root) {
                    registry::FindKey(root, {"SOFTWARE", "Kaltrovi", "Sorvanta"})
                        ->SetValue({"B", registry::REG_SZ, registry::StringData("b")});
                    return registry::Change::Changed;
                };
                const registry::Store machineStore = registry::Store::Machine();
                std::string f = check(!machineStore.Update(change), "written");
                f += check(!machineStore.Update(change), "written again");
                const std::string said = testing::internal::GetCapturedStderr();
                f += check(said ==
                               store + ": the registry store cannot be written: " + c.reason + "\n",
                           said);
                return f;
            },
            {.asNobody = c.asNobody});
        fs::permissions(machine.Path(), fs::perms(0755));
        EXPECT_EQ(failed, "") << c.occasion;
        EXPECT_EQ(machine.ReadStore(), text) << c.occasion;
        EXPECT_EQ(std::distance(fs::directory_iterator(machine.Path()), {}), 2) << c.occasion;
    }
}
