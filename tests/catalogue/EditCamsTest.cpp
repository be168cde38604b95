// The catalogue editor offscreen: tree, pages, the add/delete/drag handlers, ApplyTree, and
// the address test against the loopback server.
#include "catalogue/EditCams.h"

#include "catalogue/CamCategory.h"
#include "catalogue/CamUrlTest.h"
#include "net/FetchThreadRegistry.h"
#include "settings/MessageTexts.h"
#include "support/GuiFixture.h"
#include "support/HttpTestServer.h"
#include "support/TestJpeg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using ocelis::test::GradientJpeg;
using ocelis::test::HttpAnswer;
using ocelis::test::HttpTestServer;
using ocelis::test::MakeResponse;

namespace {

// "A[a1,B[]],x": categories with their contents in brackets, webcams bare, in order.
std::string Shape(QTreeWidgetItem* node) {
    std::string s = node->text(0).toStdString();
    if (TfoEditCams::CatInfo(node)) {
        s += "[";
        for (int i = 0; i < node->childCount(); ++i)
            s += (i ? "," : "") + Shape(node->child(i));
        s += "]";
    }
    return s;
}
std::string Shape(const QTreeWidget& tree) {
    QTreeWidgetItem* root = tree.invisibleRootItem();
    std::string s;
    for (int i = 0; i < root->childCount(); ++i)
        s += (i ? "," : "") + Shape(root->child(i));
    return s;
}
// The catalogue the same way, after a LoadTree into a scratch tree.
std::string Shape(const TCamCategory& c) {
    TfoEditCams scratch;
    scratch.LoadTree(c);
    return Shape(*scratch.CamList);
}

class EditCamsTest : public ocelis::test::TGuiFixture {
protected:
    void SetUp() override {
        TGuiFixture::SetUp();
        // A[a1, A2[]], B[], x
        TCamCategory* a = root_.Categories.Add();
        a->Name = "A";
        a->Categories.Add()->Name = "A2";
        TCamWebcam* a1 = a->Cams.Add();
        a1->Name = "a1";
        a1->Url = "http://a1/";
        a1->LastId = 7;
        root_.Categories.Add()->Name = "B";
        root_.Cams.Add()->Name = "x";
        editor_ = std::make_unique<TfoEditCams>();
        editor_->LoadTree(root_);
        editor_->show();
    }
    void TearDown() override {
        editor_.reset();
        TGuiFixture::TearDown();
    }
    // A node by its path of texts, "A/a1".
    QTreeWidgetItem* Node(const QString& path) {
        QTreeWidgetItem* node = editor_->CamList->invisibleRootItem();
        for (const QString& part : path.split('/')) {
            QTreeWidgetItem* parent = node;
            node = nullptr;
            for (int i = 0; i < parent->childCount() && !node; ++i)
                if (parent->child(i)->text(0) == part)
                    node = parent->child(i);
            if (!node)
                return nullptr;
        }
        return node;
    }
    void Select(const QString& path) { editor_->CamList->setCurrentItem(Node(path)); }
    QPoint At(const QString& path) {
        QTreeWidgetItem* node = Node(path);
        editor_->CamList->scrollToItem(node);
        return editor_->CamList->visualItemRect(node).center();
    }

    TCamCategory root_;
    std::unique_ptr<TfoEditCams> editor_;
};

} // namespace

TEST_F(EditCamsTest, LayoutNamesLimitsAndHiddenTabs) {
    TfoEditCams& e = *editor_;
    EXPECT_EQ(e.objectName() + e.windowTitle(), "foEditCamsEdit Cams");
    EXPECT_EQ(e.size(), QSize(500, 384));
    EXPECT_EQ(e.minimumSize(), QSize(500, 380));
    EXPECT_EQ(e.maximumSize(), QSize(1000, 1000));
    EXPECT_FALSE(e.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(e.Pages->tabBar()->isVisible());
    for (const char* n :
         {"CamList", "DeleteButton", "CancelButton", "CatSheet", "NullSheet", "CatName", "CamHome",
          "CamRefresh", "TestButton", "TestResult", "TestPreview", "UseAddressButton"})
        EXPECT_NE(e.findChild<QObject*>(QString::fromLatin1(n)), nullptr) << n;
    // Categories first on every level; nothing selected shows the empty page.
    EXPECT_EQ(Shape(*e.CamList), "A[A2[],a1],B[],x");
    EXPECT_EQ(e.Pages->currentWidget(), e.NullSheet);
}

TEST_F(EditCamsTest, SelectingFillsThePageWithoutCountingAsAChange) {
    TfoEditCams& e = *editor_;
    Select("A/a1");
    EXPECT_EQ(e.Pages->currentWidget(), e.CamSheet);
    EXPECT_EQ(e.CamUrl->text(), "http://a1/");
    Select("B");
    EXPECT_EQ(e.Pages->currentWidget(), e.CatSheet);
    EXPECT_EQ(e.CatName->text(), "B");
    e.CamList->setCurrentItem(nullptr);
    EXPECT_EQ(e.Pages->currentWidget(), e.NullSheet);
    EXPECT_FALSE(e.Modified);
    TCamWebcam* before = root_.Cams.Items(0);
    e.ApplyTree(root_);
    EXPECT_EQ(root_.Cams.Items(0), before); // not rebuilt

    // Every keystroke renames the node.
    Select("A/a1");
    QTest::keyClick(e.CamName, Qt::Key_End);
    QTest::keyClick(e.CamName, 'b');
    EXPECT_EQ(Node("A")->child(1)->text(0), "a1b");
    QTest::keyClick(e.CamName, 'c');
    EXPECT_EQ(Node("A")->child(1)->text(0), "a1bc");
    EXPECT_TRUE(e.Modified);
    QTest::keyClicks(e.CamEmail, "m@x");
    e.CamRefresh->setValue(-1);
    e.ApplyTree(root_);
    const TCamWebcam& cam = *root_.Categories.Items(0)->Cams.Items(0);
    EXPECT_EQ(cam.Name, "a1bc");
    EXPECT_EQ(cam.Email, "m@x");
    EXPECT_EQ(cam.Refresh, -1);
    EXPECT_EQ(cam.LastId, 7); // kept though no control shows it
}

TEST_F(EditCamsTest, AddButtonsByWhatIsSelected) {
    struct Case {
        const char* selected; // empty: nothing
        bool webcam;
        const char* shape;
    } cases[] = {
        {"", false, "A[A2[],a1],B[],x,New Category[]"},
        {"", true, "A[A2[],a1],B[],x,New Webcam"},
        {"x", false, "A[A2[],a1],B[],x,New Category[]"},
        {"A/a1", false, "A[A2[],a1,New Category[]],B[],x"},
        {"A/a1", true, "A[A2[],a1,New Webcam],B[],x"},
        {"A/A2", true, "A[A2[New Webcam],a1],B[],x"},
        {"B", false, "A[A2[],a1],B[New Category[]],x"},
    };
    for (const Case& c : cases) {
        editor_->LoadTree(root_);
        editor_->Modified = false;
        if (*c.selected)
            Select(QString::fromLatin1(c.selected));
        QTest::mouseClick(c.webcam ? editor_->AddCamButton : editor_->AddButton, Qt::LeftButton);
        EXPECT_EQ(Shape(*editor_->CamList), c.shape) << c.selected << " " << c.webcam;
        EXPECT_TRUE(editor_->Modified);
        // The new node is selected and its page shows.
        EXPECT_EQ(editor_->Pages->currentWidget(),
                  c.webcam ? editor_->CamSheet : editor_->CatSheet);
    }
    // An empty catalogue gets its first entries.
    TCamCategory empty;
    editor_->LoadTree(empty);
    QTest::mouseClick(editor_->AddButton, Qt::LeftButton);
    QTest::mouseClick(editor_->AddCamButton, Qt::LeftButton);
    editor_->ApplyTree(empty);
    EXPECT_EQ(Shape(empty), "New Category[New Webcam]");
}

TEST_F(EditCamsTest, DragPlacesBeforeTheTargetAsItsSiblingAndNeverInto) {
    struct Case {
        const char* dragged;
        const char* target;
        const char* shape;
        bool modified;
    } cases[] = {
        {"x", "B", "A[A2[],a1],x,B[]", true},       // before the category, not inside
        {"A/a1", "B", "A[A2[]],a1,B[],x", true},    // out of its category
        {"B", "A/a1", "A[A2[],B[],a1],x", true},    // a category into another level
        {"A", "A", "A[A2[],a1],B[],x", false},      // on itself
        {"A", "A/A2", "A[A2[],a1],B[],x", false},   // into its own subtree
        {"A/a1", "A/A2", "A[a1,A2[]],B[],x", true}, // within its level
    };
    for (const Case& c : cases) {
        editor_->LoadTree(root_);
        editor_->CamList->expandAll();
        editor_->Modified = false;
        Select(QString::fromLatin1(c.dragged));
        const QPoint target = At(QString::fromLatin1(c.target));
        EXPECT_TRUE(editor_->CamListDragOver(target));
        editor_->CamListDragDrop(target);
        EXPECT_EQ(Shape(*editor_->CamList), c.shape) << c.dragged << " on " << c.target;
        EXPECT_EQ(editor_->Modified, c.modified) << c.dragged << " on " << c.target;
    }
    // Below the last node there is nothing to drop on.
    const QPoint below(5, editor_->CamList->viewport()->height() - 2);
    EXPECT_FALSE(editor_->CamListDragOver(below));
}

TEST_F(EditCamsTest, DeleteTakesTheSubtreeAndInterleavedOrderComesBackCategoriesFirst) {
    TfoEditCams& e = *editor_;
    Select("A");
    QTest::mouseClick(e.DeleteButton, Qt::LeftButton);
    EXPECT_EQ(Shape(*e.CamList), "B[],x");
    // x before B, a new category after it: webcams and categories interleave in the tree.
    Select("x");
    e.MoveBefore(Node("x"), Node("B"));
    e.CamList->setCurrentItem(nullptr);
    QTest::mouseClick(e.AddButton, Qt::LeftButton);
    EXPECT_EQ(Shape(*e.CamList), "x,B[],New Category[]");
    e.ApplyTree(root_);
    EXPECT_EQ(Shape(root_), "B[],New Category[],x");
}

// ---- the address test ----

namespace {

// A loopback port nobody listens on.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

THttpThread::TTiming ShortTiming() {
    THttpThread::TTiming t;
    t.HeadReadTimeout = 300;
    t.GetReadTimeout = 300;
    return t;
}

} // namespace

// What a result says, in one line.
std::string Summary(const TCamUrlTestResult& r) {
    switch (r.Kind) {
    case TCamUrlTestKind::Jpeg:
        return std::to_string(r.Width) + "x" + std::to_string(r.Height) + " preview " +
               std::to_string(r.Preview.Width) + "x" + std::to_string(r.Preview.Height) +
               " length " + std::to_string(r.ContentLength) + " date '" + r.LastModified +
               "' head " + (r.HeadHasLength ? "L" : "") + (r.HeadHasLastModified ? "D" : "");
    case TCamUrlTestKind::NotJpeg:
        return r.Detail + " " + std::to_string(r.BodySize);
    case TCamUrlTestKind::HttpStatus:
        return r.StatusLine;
    case TCamUrlTestKind::Redirect:
        return r.StatusLine + " to " + r.Location;
    case TCamUrlTestKind::TimeOut:
        return std::to_string(r.TimeOutMs);
    default:
        return "";
    }
}

TEST(CamUrlTest, ResultClassesOverServerBehaviours) {
    const std::string jpeg = GradientJpeg(40, 30);
    const std::string lm = "Tue, 08 Dec 2026 10:00:00 GMT";
    using Seen = ocelis::test::HttpRequestSeen;
    struct Case {
        std::function<HttpAnswer(const Seen&)> server;
        TCamUrlTestKind kind;
        std::string summary; // "%port%" stands for the server's port
    } cases[] = {
        {[&](const Seen& r) {
             return HttpAnswer().Send(
                 MakeResponse(200, "OK", {"Last-Modified: " + lm}, r.Method == "HEAD" ? "" : jpeg));
         },
         TCamUrlTestKind::Jpeg,
         "40x30 preview 96x72 length " + std::to_string(jpeg.size()) + " date '" + lm +
             "' head LD"},
        {[&](const Seen& r) {
             return HttpAnswer()
                 .Send(r.Method == "HEAD" ? "HTTP/1.1 200 OK\r\n\r\n"
                                          : MakeResponse(200, "OK", {}, jpeg))
                 .Close();
         },
         TCamUrlTestKind::Jpeg,
         "40x30 preview 96x72 length " + std::to_string(jpeg.size()) + " date '' head "},
        {[](const Seen&) {
             return HttpAnswer().Send(
                 MakeResponse(200, "OK", {"Content-Type: text/html"}, "<html>"));
         },
         TCamUrlTestKind::NotJpeg, "text/html 6"},
        {[](const Seen&) { return HttpAnswer().Send(MakeResponse(404, "Not Found", {}, "no")); },
         TCamUrlTestKind::HttpStatus, "HTTP/1.1 404 Not Found"},
        {[](const Seen&) {
             return HttpAnswer().Send(MakeResponse(302, "Found", {"Location: /new/cam.jpg"}, ""));
         },
         TCamUrlTestKind::Redirect, "HTTP/1.1 302 Found to http://127.0.0.1:%port%/new/cam.jpg"},
        {[](const Seen&) { return HttpAnswer().Stall(); }, TCamUrlTestKind::TimeOut, "300"},
        {[](const Seen&) { return HttpAnswer().Send(std::string(20000, 'x') + "\r\n").Close(); },
         TCamUrlTestKind::Failed, ""},
    };
    for (const Case& c : cases) {
        HttpTestServer server(c.server);
        std::string summary = c.summary;
        if (const size_t at = summary.find("%port%"); at != std::string::npos)
            summary.replace(at, 6, std::to_string(server.Port()));
        const TCamUrlTestResult r =
            TCamUrlTest(ShortTiming()).Run(server.Url("/cam.jpg"), "http://ref/");
        EXPECT_EQ(r.Kind, c.kind) << summary << ": " << r.Detail;
        EXPECT_EQ(Summary(r), summary);
        // One HEAD and one GET, sent as the viewer sends them.
        const auto seen = server.Requests();
        ASSERT_EQ(seen.size(), 2u) << summary;
        EXPECT_EQ(seen[0].Method, "HEAD");
        EXPECT_EQ(seen[1].Raw,
                  "GET /cam.jpg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                      "\r\nAccept: text/html, */*\r\nReferer: http://ref/\r\n"
                      "User-Agent: Mozilla/3.0 (compatible; Ocelis)\r\n\r\n");
    }
    // No server at all: the GET is not sent after a HEAD that found none.
    const std::pair<std::string, TCamUrlTestKind> unreachable[] = {
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",
         TCamUrlTestKind::ConnectionRefused},
        {"http://no-such-cam.invalid/cam.jpg", TCamUrlTestKind::NameNotResolved},
        {"https://example.invalid/cam.jpg", TCamUrlTestKind::NameNotResolved},
        {"ftp://example.invalid/cam.jpg", TCamUrlTestKind::NotHttp},
    };
    for (const auto& [url, kind] : unreachable)
        EXPECT_EQ(TCamUrlTest(ShortTiming()).Run(url, "").Kind, kind) << url;
}

TEST(CamUrlTest, LocationsBecomeAbsoluteAddresses) {
    const char* cases[][3] = {
        {"http://h:81/a/b.jpg?x", "c.jpg", "http://h:81/a/c.jpg"},
        {"http://h/a/b.jpg", "/x.jpg", "http://h/x.jpg"},
        {"http://h?q=1", "x.jpg", "http://h/x.jpg"},
        {"http://h/a", "//g/x.jpg", "http://g/x.jpg"},
        {"http://h/a", "http://o/x.jpg", "http://o/x.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCamUrlTest::ResolveLocation(c[0], c[1]), c[2]) << c[0] << " + " << c[1];
    EXPECT_EQ(TCamUrlTest::HostOf("http://user@[::1]:8080/x"), "::1");
    EXPECT_EQ(TCamUrlTest::HostOf("http:\\\\cam.example\\x.jpg"), "cam.example");
}

// The Test reads an address as the client does: backslashes are slashes.
TEST(CamUrlTest, AddressesAreReadAsTheClientReadsThem) {
    struct Case {
        const char* Url;
        TCamUrlTestKind Kind;
        const char* Host;
    };
    const Case cases[] = {
        {"http:\\\\no-such-cam.invalid\\cam.jpg", TCamUrlTestKind::NameNotResolved,
         "no-such-cam.invalid"},
        {"http://no such-cam.invalid/cam.jpg", TCamUrlTestKind::NameNotResolved, ""},
        {"ftp:\\\\example.invalid\\cam.jpg", TCamUrlTestKind::NotHttp, ""},
    };
    for (const Case& c : cases) {
        const TCamUrlTestResult r = TCamUrlTest(ShortTiming()).Run(c.Url, "");
        EXPECT_EQ(r.Kind, c.Kind) << c.Url;
        EXPECT_EQ(r.Host, c.Host) << c.Url;
    }
}

// A camera behind a password, and one whose HEAD is refused: the Test says so in words.
TEST_F(EditCamsTest, TestButtonNamesTheSignInAndHowTheWebcamWillBePolled) {
    const std::string basic = "Authorization: Basic dTpw"; // u:p
    HttpTestServer server([&](const ocelis::test::HttpRequestSeen& r) {
        if (r.Method == "HEAD")
            return HttpAnswer().Send(MakeResponse(405, "Method Not Allowed", {}, ""));
        if (r.Target == "/open.jpg")
            return HttpAnswer().Send(MakeResponse(200, "OK", {}, GradientJpeg(40, 30)));
        if (r.Raw.find(basic) == std::string::npos)
            return HttpAnswer().Send(
                MakeResponse(401, "Unauthorized", {R"(WWW-Authenticate: Basic realm="cam")"}, ""));
        return HttpAnswer().Send(MakeResponse(200, "OK", {}, GradientJpeg(40, 30)));
    });
    TfoEditCams& e = *editor_;
    e.TestTiming = ShortTiming();
    Select("A/a1");
    e.CamRefresh->setValue(30);
    const std::string at = server.Url("/cam.jpg").substr(7); // after "http://"
    struct TCase {
        std::string Url;
        std::vector<std::string> Lines; // expected among the result's lines
    };
    const std::vector<TCase> cases = {
        {"http://" + at,
         {"The server needs a user name and password: write them into the address "
          "(http://user:password@host/...)."}},
        {"http://u:wrong@" + at, {"The user name or password was refused."}},
        {"http://u:p@" + at,
         {"This server does not answer HEAD: Ocelis downloads the picture every 30 seconds and "
          "keeps only changed pictures.",
          "Signed in with Basic, sent unencrypted."}},
        {server.Url("/open.jpg"),
         {"This server does not answer HEAD: Ocelis downloads the picture every 30 seconds and "
          "keeps only changed pictures."}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        e.CamUrl->setText(QString::fromStdString(c.Url));
        QTest::mouseClick(e.TestButton, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !e.TestBusy(); }, 5000));
        const QStringList lines = e.TestResult->text().split(QRegularExpression("[\\r\\n]+"));
        for (const std::string& want : c.Lines)
            EXPECT_TRUE(lines.contains(QString::fromStdString(want)))
                << e.TestResult->text().toStdString();
        EXPECT_EQ(lines.contains("Signed in with Basic, sent unencrypted."),
                  c.Url.find("u:p@") != std::string::npos);
    }
}

TEST_F(EditCamsTest, TestButtonShowsTheResultAndUsesTheRedirect) {
    HttpTestServer server([&](const auto& r) {
        if (r.Target == "/old")
            return HttpAnswer().Send(MakeResponse(301, "Moved", {"Location: /cam.jpg"}, ""));
        return HttpAnswer().Send(
            MakeResponse(200, "OK", {}, r.Method == "HEAD" ? "" : GradientJpeg(40, 30)));
    });
    TfoEditCams& e = *editor_;
    e.TestTiming = ShortTiming();
    Select("A/a1");
    e.CamUrl->setText(QString::fromStdString(server.Url("/old")));
    e.Modified = false;
    QTest::mouseClick(e.TestButton, Qt::LeftButton);
    EXPECT_EQ(e.TestResult->text(), "Testing...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.TestBusy(); }, 5000));
    EXPECT_EQ(e.TestResult->text().toStdString(), "Redirected to " + server.Url("/cam.jpg"));
    ASSERT_TRUE(e.UseAddressButton->isVisible());
    EXPECT_FALSE(e.Modified); // the test itself changes nothing
    QTest::mouseClick(e.UseAddressButton, Qt::LeftButton);
    EXPECT_EQ(e.CamUrl->text().toStdString(), server.Url("/cam.jpg"));
    EXPECT_EQ(e.CamInfo(Node("A/a1"))->Url, server.Url("/cam.jpg"));
    EXPECT_TRUE(e.Modified);

    QTest::mouseClick(e.TestButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.TestBusy(); }, 5000));
    EXPECT_TRUE(e.TestResult->text().startsWith("JPEG picture, 40 x 30 pixels"))
        << e.TestResult->text().toStdString();
    EXPECT_FALSE(e.TestPreview->pixmap().isNull());

    // A change of node cancels a test under way; so does closing the window.
    HttpTestServer stalled([](const auto&) { return HttpAnswer().Stall(); });
    e.TestTiming.HeadReadTimeout = e.TestTiming.GetReadTimeout = 60000;
    e.CamUrl->setText(QString::fromStdString(stalled.Url("/")));
    QTest::mouseClick(e.TestButton, Qt::LeftButton);
    ASSERT_TRUE(stalled.WaitForRequests(1, 5s));
    Select("B");
    EXPECT_FALSE(e.TestBusy());
    EXPECT_TRUE(WorkersGone(5000));
    Select("A/a1");
    QTest::mouseClick(e.TestButton, Qt::LeftButton);
    ASSERT_TRUE(stalled.WaitForRequests(2, 5s));
    e.reject();
    EXPECT_FALSE(e.TestBusy());
}

// A stream is named as one, with its picture size and pace, and previews its first picture;
// one that stalls after its first picture is still a stream.
TEST_F(EditCamsTest, TestButtonRecognisesAStream) {
    const std::string jpeg = GradientJpeg(40, 30);
    HttpTestServer server([&](const ocelis::test::HttpRequestSeen& r) {
        HttpAnswer a;
        a.Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=cam\r\n\r\n");
        if (r.Method == "HEAD")
            return a.Stall();
        const int count = r.Target == "/one" ? 1 : 40;
        for (int i = 0; i < count; ++i)
            a.Send("--cam\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                   std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n")
                .Pause(5ms);
        return a.Stall();
    });
    const TCamUrlTestResult r = TCamUrlTest(ShortTiming()).Run(server.Url("/many"), "");
    EXPECT_EQ(r.Kind, TCamUrlTestKind::Jpeg);
    EXPECT_TRUE(r.Stream);
    EXPECT_GT(r.PicturesPerSecond, 0);
    EXPECT_EQ(r.Width, 40);
    const TCamUrlTestResult one = TCamUrlTest(ShortTiming()).Run(server.Url("/one"), "");
    EXPECT_EQ(one.Kind, TCamUrlTestKind::Jpeg);
    EXPECT_TRUE(one.Stream);
    EXPECT_EQ(one.PicturesPerSecond, 0);

    TfoEditCams& e = *editor_;
    e.TestTiming = ShortTiming();
    Select("A/a1");
    e.CamUrl->setText(QString::fromStdString(server.Url("/many")));
    QTest::mouseClick(e.TestButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.TestBusy(); }, 5000));
    EXPECT_TRUE(e.TestResult->text().startsWith(QString::fromUtf8("MJPEG stream, 40×30, about ")))
        << e.TestResult->text().toStdString();
    EXPECT_TRUE(e.TestResult->text().endsWith(" pictures a second"));
    EXPECT_FALSE(e.TestPreview->pixmap().isNull());
}
