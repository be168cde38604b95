#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/AppPaths.h"
#include "platform/Autostart.h"
#include "platform/FileTestSupport.h"
#include "settings/CamViewer.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own executable folder and config home.
class CamViewerTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        base = fs::path(testing::TempDir()) / "camviewer" / info->name();
        fs::remove_all(base);
        appDir = base / "app";
        configHome = base / "config";
        fs::create_directories(appDir);
        fs::create_directories(configHome);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ocelis::SetAppDirOverride(appDir);
    }
    void TearDown() override { ocelis::SetAppDirOverride({}); }

    fs::path Options() const { return appDir / "Options.xml"; }
    fs::path Entry() const { return configHome / "autostart" / "Ocelis.desktop"; }

    fs::path base, appDir, configHome;
};

std::string Doc(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Options>\r\n" + inner + "</Options>\r\n";
}

} // namespace

TEST_F(CamViewerTest, CreationDefaults) {
    TCamViewer v;
    ASSERT_NE(v.RootCategory, nullptr);
    EXPECT_EQ(v.RootCategory->Categories.Count(), 0);
    EXPECT_EQ(v.RootCategory->Cams.Count(), 0);
    EXPECT_FALSE(v.AlwaysOnTop || v.SaveImages || v.Beep || v.PropResize || v.Status ||
                 v.SubDirectory || v.FirstLaunch || v.LaunchWindows);
    EXPECT_TRUE(v.SavePath.empty());
    EXPECT_TRUE(v.Language.empty());
}

TEST_F(CamViewerTest, NoFileKeepsDefaultsAndLeavesEntryAlone) {
    fs::create_directories(Entry().parent_path());
    ocelis::test::WriteFileBytes(Entry(), "old entry");
    TCamViewer v;
    v.Load();
    EXPECT_FALSE(v.AlwaysOnTop || v.Status || v.FirstLaunch || v.LaunchWindows);
    EXPECT_TRUE(v.SavePath.empty());
    EXPECT_EQ(ocelis::test::ReadFileBytes(Entry()), "old entry");
}

TEST_F(CamViewerTest, FirstSaveWritesZerosAndEmptyTexts) {
    TCamViewer v;
    v.Load();
    v.Save();
    EXPECT_EQ(ocelis::test::ReadFileBytes(Options()),
              Doc(" <Category Name=\"\">\r\n  <Categories/>\r\n  <Cams/>\r\n </Category>\r\n"
                  " <AlwaysOnTop>0</AlwaysOnTop>\r\n"
                  " <SaveImages>0</SaveImages>\r\n"
                  " <SavePath/>\r\n"
                  " <Beep>0</Beep>\r\n"
                  " <PropResize>0</PropResize>\r\n"
                  " <Status>0</Status>\r\n"
                  " <SubDirectory>0</SubDirectory>\r\n"
                  " <FirstLaunch>0</FirstLaunch>\r\n"
                  " <Language/>\r\n"
                  " <LaunchWindows>0</LaunchWindows>\r\n"));
}

TEST_F(CamViewerTest, OnlyEmptyCategoryGivesMissingElementDefaults) {
    ocelis::test::WriteFileBytes(Options(), Doc(" <Category Name=\"\"/>\r\n"));
    TCamViewer v;
    v.Load();
    EXPECT_TRUE(v.AlwaysOnTop && v.SaveImages && v.Beep && v.PropResize && v.Status &&
                v.SubDirectory && v.FirstLaunch && v.LaunchWindows);
    EXPECT_EQ(v.SavePath, TCamViewer::DefaultSavePath());
    EXPECT_EQ(v.SavePath, (ocelis::HomeDir() / "Webcams").string());
    EXPECT_EQ(v.Language, "");
    // The start-up entry names the running executable, quoted.
    const std::string entry = ocelis::test::ReadFileBytes(Entry());
    EXPECT_NE(entry.find("Exec=\"" + ocelis::ExecutablePath().string() + "\"\n"), std::string::npos)
        << entry;
}

TEST_F(CamViewerTest, BooleanAndTextReadingRules) {
    const std::pair<const char*, bool> cases[] = {
        {"<AlwaysOnTop>2</AlwaysOnTop>", true},
        {"<AlwaysOnTop>FALSE</AlwaysOnTop>", false},
        {"<AlwaysOnTop>yes</AlwaysOnTop>", false},
        {"<AlwaysOnTop></AlwaysOnTop>", true},
        {"<AlwaysOnTop>0</AlwaysOnTop>", false},
        {"<alwaysontop>True</alwaysontop>", true},
        {"<AlwaysOnTop>0</AlwaysOnTop><AlwaysOnTop>-1</AlwaysOnTop>", true},
    };
    for (const auto& [xml, expected] : cases) {
        ocelis::test::WriteFileBytes(Options(), Doc(std::string("<Category/>") + xml));
        TCamViewer v;
        v.Load();
        EXPECT_EQ(v.AlwaysOnTop, expected) << xml;
    }
    ocelis::test::WriteFileBytes(
        Options(), Doc("<Category/><SavePath></SavePath><Language>/l/de.xml</Language>"));
    TCamViewer v;
    v.Load();
    EXPECT_EQ(v.SavePath, "");
    EXPECT_EQ(v.Language, "/l/de.xml");
}

TEST_F(CamViewerTest, RootNameAndOrderDoNotMatter) {
    ocelis::test::WriteFileBytes(Options(), "<Settings><Status>0</Status><Beep>-1</Beep><Category "
                                            "Name=\"x\"><Cams><Cam Name=\"c\"/></Cams>"
                                            "</Category><Unknown>1</Unknown></Settings>");
    TCamViewer v;
    v.Load();
    EXPECT_FALSE(v.Status);
    EXPECT_TRUE(v.Beep);
    EXPECT_EQ(v.RootCategory->Name, "x");
    ASSERT_EQ(v.RootCategory->Cams.Count(), 1);
    EXPECT_EQ(v.RootCategory->Cams.Items(0)->Refresh, 30);
    v.Save();
    EXPECT_EQ(ocelis::test::ReadFileBytes(Options()).find("Unknown"),
              std::string::npos); // not written back
}

TEST_F(CamViewerTest, WithoutCategoryNothingIsRead) {
    ocelis::test::WriteFileBytes(
        Options(), Doc("<AlwaysOnTop>-1</AlwaysOnTop><LaunchWindows>-1</LaunchWindows>"));
    TCamViewer v;
    v.Load();
    EXPECT_FALSE(v.AlwaysOnTop);
    EXPECT_FALSE(v.LaunchWindows);
    EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(CamViewerTest, MalformedFileIsIgnoredAndOverwritten) {
    ocelis::test::WriteFileBytes(Options(), "<Options><Category><AlwaysOnTop>-1</AlwaysOnTop>");
    TCamViewer v;
    v.Load();
    EXPECT_FALSE(v.AlwaysOnTop);
    EXPECT_EQ(v.RootCategory->Categories.Count(), 0);
    v.Save();
    TOcSimpleXml doc;
    ASSERT_NO_THROW(doc.LoadFromFile(Options().string()));
    EXPECT_EQ(doc.Root()->Name(), "Options");
}

TEST_F(CamViewerTest, SaveAndLoadRoundTrip) {
    {
        TCamViewer v;
        v.AlwaysOnTop = true;
        v.SaveImages = false;
        v.SavePath = "/data/my cams & more";
        v.Beep = true;
        v.PropResize = false;
        v.Status = true;
        v.SubDirectory = true;
        v.FirstLaunch = true;
        v.Language = "/usr/share/ocelis/Languages/Deutsch.xml";
        v.LaunchWindows = false;
        TCamCategory* c = v.RootCategory->Categories.Add();
        c->Name = "Harbours";
        TCamWebcam* cam = c->Cams.Add();
        cam->Name = "Pier";
        cam->Url = "http://h/p.jpg";
        cam->Refresh = 15;
        cam->LastId = 3;
        v.Save();
        EXPECT_FALSE(v.FirstLaunch); // every save clears it
    }
    TCamViewer back;
    back.Load();
    EXPECT_TRUE(back.AlwaysOnTop);
    EXPECT_FALSE(back.SaveImages);
    EXPECT_EQ(back.SavePath, "/data/my cams & more");
    EXPECT_TRUE(back.Beep);
    EXPECT_FALSE(back.PropResize);
    EXPECT_TRUE(back.Status);
    EXPECT_TRUE(back.SubDirectory);
    EXPECT_FALSE(back.FirstLaunch);
    EXPECT_EQ(back.Language, "/usr/share/ocelis/Languages/Deutsch.xml");
    EXPECT_FALSE(back.LaunchWindows);
    ASSERT_EQ(back.RootCategory->Categories.Count(), 1);
    const TCamWebcam* cam = back.RootCategory->Categories.Items(0)->Cams.Items(0);
    EXPECT_EQ(cam->Name, "Pier");
    EXPECT_EQ(cam->Refresh, 15);
    EXPECT_EQ(cam->LastId, 3);
    EXPECT_NE(ocelis::test::ReadFileBytes(Options()).find(" <FirstLaunch>0</FirstLaunch>\r\n"),
              std::string::npos);
}

// Addresses may carry passwords: the file is its owner's alone, also one that was not.
TEST_F(CamViewerTest, OptionsFileIsReadableByItsOwnerOnly) {
    TCamViewer v;
    v.RootCategory->Cams.Add()->Url = "http://user:secret@cam/snapshot.jpg";
    v.Save();
    EXPECT_EQ(fs::status(Options()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(Options(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    v.Save();
    EXPECT_EQ(fs::status(Options()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(ocelis::test::ReadFileBytes(Options()).find("user:secret@cam"), std::string::npos);
}

TEST_F(CamViewerTest, LaunchWindowsFollowsThePreference) {
    TCamViewer v;
    v.SetLaunchWindows(true);
    EXPECT_TRUE(v.LaunchWindows);
    ASSERT_TRUE(fs::exists(Entry()));
    v.SetLaunchWindows(false);
    EXPECT_FALSE(v.LaunchWindows);
    EXPECT_FALSE(fs::exists(Entry()));
    // A stale entry with an old path is rewritten at the next load with the preference on.
    fs::create_directories(Entry().parent_path());
    ocelis::test::WriteFileBytes(Entry(), "[Desktop Entry]\nExec=\"/old/place/ocelis\"\n");
    ocelis::test::WriteFileBytes(Options(), Doc("<Category/><LaunchWindows>-1</LaunchWindows>"));
    TCamViewer w;
    w.Load();
    EXPECT_EQ(ocelis::test::ReadFileBytes(Entry()).find("/old/place"), std::string::npos);
}

TEST_F(CamViewerTest, EntryFailureStillSetsField) {
    // The autostart folder cannot be created under a plain file.
    ocelis::test::WriteFileBytes(base / "notadir", "x");
    setenv("XDG_CONFIG_HOME", (base / "notadir").c_str(), 1);
    TCamViewer v;
    v.SetLaunchWindows(true);
    EXPECT_TRUE(v.LaunchWindows);
}

TEST_F(CamViewerTest, SaveFailureIsSilentAndLeavesNoDebris) {
    // A folder where the file should be makes the write fail.
    fs::create_directory(Options());
    TCamViewer v;
    v.FirstLaunch = true;
    EXPECT_NO_THROW(v.Save());
    EXPECT_TRUE(fs::is_directory(Options()));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(appDir))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(CamViewerTest, UnwritableAppFolderUsesConfigHome) {
    ocelis::SetAppDirOverride(base / "missing-app-folder");
    EXPECT_EQ(ocelis::OptionsFilePaths().Write, configHome / "Ocelis" / "Options.xml");
    TCamViewer v;
    v.Beep = true;
    v.Save();
    ASSERT_TRUE(fs::exists(configHome / "Ocelis" / "Options.xml"));
    TCamViewer back;
    back.Load();
    EXPECT_TRUE(back.Beep);
}

TEST_F(CamViewerTest, TruncatedFileIsKeptAsideBeforeTheFirstSave) {
    {
        TCamViewer v;
        for (int i = 0; i < 20; ++i)
            v.RootCategory->Cams.Add()->Name = "cam " + std::to_string(i);
        v.Save();
    }
    const std::string whole = ocelis::test::ReadFileBytes(Options());
    const std::string cut = whole.substr(0, whole.size() / 2); // a full disk
    ocelis::test::WriteFileBytes(Options(), cut);
    TCamViewer v;
    v.Load();
    EXPECT_EQ(v.RootCategory->Cams.Count(), 0);
    v.Save();
    v.Save(); // only the first save moves a file aside
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(appDir))
        if (e.path().filename().string().starts_with("Options.xml.unreadable-"))
            kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ocelis::test::ReadFileBytes(kept[0]), cut);
    TOcSimpleXml doc;
    EXPECT_NO_THROW(doc.LoadFromFile(Options().string()));
}

TEST_F(CamViewerTest, FifoInsteadOfTheFileIsUnreadableAndDoesNotBlock) {
    ASSERT_TRUE(ocelis::test::MakeFifo(Options().string()));
    TCamViewer v;
    EXPECT_TRUE(ocelis::test::EndsWithin(
        std::chrono::seconds(2), [&] { v.Load(); },
        ocelis::test::FifoUnblocker(Options().string())));
    EXPECT_FALSE(v.AlwaysOnTop);
    v.Save();
    EXPECT_TRUE(fs::is_regular_file(Options()));
}

TEST_F(CamViewerTest, ReadOnlyFolderReadsItsShippedFileAndSavesToConfigHome) {
    ocelis::test::WriteFileBytes(Options(), Doc("<Category Name=''/><Beep>0</Beep>"));
    fs::permissions(appDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    // The user's own config folder.
    fs::permissions(configHome, fs::perms::all);
    {
        ocelis::test::AsUnprivileged user;
        ASSERT_TRUE(user.Active());
        TCamViewer shipped;
        shipped.Load();
        EXPECT_TRUE(shipped.AlwaysOnTop); // read: the missing elements' defaults
        EXPECT_FALSE(shipped.Beep);
        shipped.Beep = true;
        shipped.Save();
        ASSERT_TRUE(fs::exists(configHome / "Ocelis" / "Options.xml"));
        TCamViewer own;
        own.Load(); // the user's copy now wins
        EXPECT_TRUE(own.Beep);
    }
    EXPECT_EQ(ocelis::test::ReadFileBytes(Options()), Doc("<Category Name=''/><Beep>0</Beep>"));
    fs::permissions(appDir, fs::perms::owner_all);
}

TEST_F(CamViewerTest, NotifyHealthIsALastElementWrittenOnlyWhenOff) {
    const std::string head =
        " <Category Name=\"\">\r\n  <Categories/>\r\n  <Cams/>\r\n </Category>\r\n"
        " <AlwaysOnTop>0</AlwaysOnTop>\r\n <SaveImages>0</SaveImages>\r\n"
        " <SavePath/>\r\n <Beep>0</Beep>\r\n <PropResize>0</PropResize>\r\n"
        " <Status>0</Status>\r\n <SubDirectory>0</SubDirectory>\r\n"
        " <FirstLaunch>0</FirstLaunch>\r\n <Language/>\r\n"
        " <LaunchWindows>0</LaunchWindows>\r\n";
    const struct {
        bool Notify;
        std::string Bytes;
    } cases[] = {
        {true, Doc(head)},
        {false, Doc(head + " <NotifyHealth>0</NotifyHealth>\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Notify);
        TCamViewer v;
        EXPECT_TRUE(v.NotifyHealth); // on by default
        v.NotifyHealth = c.Notify;
        v.Save();
        EXPECT_EQ(ocelis::test::ReadFileBytes(Options()), c.Bytes);
        TCamViewer back;
        back.Load();
        EXPECT_EQ(back.NotifyHealth, c.Notify);
    }
}

TEST_F(CamViewerTest, UnreadableFileIsKeptAsideAtOnceWithItsReason) {
    const std::string cut = "<Options>\r\n <Category Name=\"x\">\r\n  <Cams><Cam";
    ocelis::test::WriteFileBytes(Options(), cut);
    TCamViewer v;
    v.Load();
    const auto unreadable = v.KeepUnreadableAside();
    ASSERT_TRUE(unreadable);
    EXPECT_FALSE(unreadable->Error.empty());
    EXPECT_TRUE(unreadable->KeptAs.filename().string().starts_with("Options.xml.unreadable-"))
        << unreadable->KeptAs;
    EXPECT_EQ(ocelis::test::ReadFileBytes(unreadable->KeptAs), cut);
    EXPECT_FALSE(fs::exists(Options()));
    EXPECT_FALSE(v.KeepUnreadableAside()); // said once
    TCamViewer readable;
    readable.Load();
    EXPECT_FALSE(readable.KeepUnreadableAside());
}

TEST_F(CamViewerTest, ALinkToAFifoOrSocketIsNeitherMovedAsideNorReplaced) {
    const fs::path elsewhere = base / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string fifo = (elsewhere / "fifo").string();
    const std::string sock = (elsewhere / "sock").string();
    ASSERT_TRUE(ocelis::test::MakeFifo(fifo));
    ASSERT_TRUE(ocelis::test::MakeSocketNode(sock));
    const struct {
        std::string target;
        fs::file_type kept;
    } cases[] = {{fifo, fs::file_type::fifo}, {sock, fs::file_type::socket}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        fs::remove(Options());
        fs::create_symlink(c.target, Options());
        TCamViewer v;
        v.Load();
        const auto unreadable = v.KeepUnreadableAside();
        ASSERT_TRUE(unreadable);
        EXPECT_TRUE(unreadable->KeptAs.empty());
        v.Save();
        EXPECT_TRUE(fs::is_symlink(Options()));
        EXPECT_EQ(fs::status(c.target).type(), c.kept);
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(elsewhere))
        ++entries;
    EXPECT_EQ(entries, 2u); // nothing moved aside or left beside them
}
