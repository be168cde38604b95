#include "net/HttpClient.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using ocelis::test::Chunked;
using ocelis::test::HttpAnswer;
using ocelis::test::HttpTestServer;
using ocelis::test::MakeResponse;
using ocelis::test::Reply;

namespace {

// A client that talks to the test server whatever host the URL names.
struct Fixture {
    HttpTestServer Server;
    THttpClient Client;
    Fixture() {
        Client.ConnectAddress = "127.0.0.1:" + std::to_string(Server.Port());
        Client.ReadTimeout = 5000;
    }
};

std::vector<std::string> Lines(const std::string& raw) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t e = raw.find("\r\n", pos);
        out.push_back(raw.substr(pos, e - pos));
        pos = e + 2;
    }
    return out;
}

} // namespace

// ---- request bytes ----

TEST(HttpClientRequest, ExactBytesWithPortAndStrippedUrlParts) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "x")));
    std::string body;
    f.Client.Get("http://user:secret@cam.example:8080\\pics\\now.jpg?size=2#top", body);
    auto reqs = f.Server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Raw, "GET /pics/now.jpg?size=2 HTTP/1.1\r\n"
                           "Host: cam.example:8080\r\n"
                           "Accept: text/html, */*\r\n"
                           "User-Agent: Mozilla/3.0 (compatible; Ocelis)\r\n"
                           "\r\n");
    EXPECT_EQ(body, "x");
}

TEST(HttpClientRequest, HostWithoutPortForDefaultAndExplicit80) {
    Fixture f;
    f.Server.SetHandler([](const auto&) { return Reply(MakeResponse(200, "OK", {}, "")); });
    f.Client.Head("http://cam.example/a.jpg");
    f.Client.Head("http://cam.example:80/b.jpg");
    f.Client.Head("HTTP://cam.example");
    auto reqs = f.Server.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(Lines(reqs[0].Raw)[0], "HEAD /a.jpg HTTP/1.1");
    EXPECT_EQ(Lines(reqs[0].Raw)[1], "Host: cam.example");
    EXPECT_EQ(Lines(reqs[1].Raw)[1], "Host: cam.example");
    EXPECT_EQ(Lines(reqs[2].Raw)[0], "HEAD / HTTP/1.1");
}

TEST(HttpClientRequest, LongRefererWithoutSeparatorsStaysOnOneLine) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "")));
    f.Client.Request.Referer = "http://r.example/" + std::string(1983, 'r');
    ASSERT_EQ(f.Client.Request.Referer.size(), 2000u);
    f.Client.Head("http://cam.example/a.jpg");
    auto lines = Lines(f.Server.Requests()[0].Raw);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "Referer: " + f.Client.Request.Referer);
    EXPECT_EQ(lines[4], "User-Agent: Mozilla/3.0 (compatible; Ocelis)");
}

TEST(HttpClientRequest, LongCookieHeaderIsFoldedAtSeparators) {
    Fixture f;
    std::vector<std::string> setCookies;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        std::string c = "c" + std::to_string(i) + "=" + std::string(40, 'v');
        setCookies.push_back("Set-Cookie: " + c + "; Path=/");
        expected += (i ? "; " : "") + c;
    }
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", setCookies, "")));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "img")));
    f.Client.Head("http://cam.example/a.jpg");
    std::string body;
    f.Client.Get("http://cam.example/a.jpg", body);
    std::string raw = f.Server.Requests()[1].Raw;
    std::size_t start = raw.find("Cookie: ");
    ASSERT_NE(start, std::string::npos);
    std::string block = raw.substr(start, raw.size() - start - 4);
    auto lines = Lines(block + "\r\n");
    ASSERT_GT(lines.size(), 1u);
    std::string unfolded;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 1024u);
        if (i > 0) {
            ASSERT_EQ(lines[i][0], ' ');
            unfolded += lines[i].substr(1);
        } else {
            unfolded += lines[i];
        }
        char last = lines[i].back();
        if (i + 1 < lines.size()) {
            EXPECT_TRUE(last == ' ' || last == ',' || last == '\t') << lines[i];
        }
    }
    EXPECT_EQ(unfolded, "Cookie: " + expected);
}

// https: HttpsTest.cpp.
TEST(HttpClientRequest, UnknownSchemesFailBeforeConnecting) {
    Fixture f;
    std::string body;
    EXPECT_THROW(f.Client.Get("ftp://cam.example/a.jpg", body), EHttpError);
    EXPECT_THROW(f.Client.Get("cam.example/a.jpg", body), EHttpError);
    EXPECT_EQ(f.Server.Connections(), 0);
}

// The request line and Host header follow the address as written, whatever its oddities.
TEST(HttpClientRequest, OddAddressesGiveTheSameRequestLineAndHost) {
    const char* cases[][3] = {
        {"http://cam.example:/x", "HEAD /x HTTP/1.1", "Host: cam.example"},
        {"http://cam.example:080/x", "HEAD /x HTTP/1.1", "Host: cam.example:080"},
        {"http://cam.example:443/x", "HEAD /x HTTP/1.1", "Host: cam.example:443"},
        {"cam://cam.example:80/x", "HEAD /x HTTP/1.1", "Host: cam.example"},
        {"cam://cam.example:8080/x", "HEAD /x HTTP/1.1", "Host: cam.example:8080"},
        {"http://cam.example?a=1/b", "HEAD /?a=1/b HTTP/1.1", "Host: cam.example"},
        {"http://u%40:p@ss@[::1]:80/x", "HEAD /x HTTP/1.1", "Host: [::1]"},
    };
    Fixture f;
    f.Server.SetHandler([](const auto&) { return Reply(MakeResponse(200, "OK", {}, "")); });
    for (const auto& c : cases)
        f.Client.Head(c[0]);
    const auto reqs = f.Server.Requests();
    ASSERT_EQ(reqs.size(), std::size(cases));
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        const auto lines = Lines(reqs[i].Raw);
        EXPECT_EQ(lines[0], cases[i][1]) << cases[i][0];
        EXPECT_EQ(lines[1], cases[i][2]) << cases[i][0];
    }
}

TEST(HttpClientRequest, AddressesWithoutAUsableHostOrSchemeFailBeforeConnecting) {
    const char* cases[][2] = {
        {"http:///x", "no host in the URL"},
        {"ftp://cam.example/x", "unknown protocol: ftp"},
        {"cam.example/x", "unknown protocol: "},
        {"http://cam example/x", "bad host in the URL"},
        {"http://[::1/x", "bad host in the URL"},
        {"http://cam.example/a.jpg\r\nX-Evil: 1", "control characters in the URL"},
        {"http://cam.example/a.jpg?\n", "control characters in the URL"},
        {"http://cam.example/a.jpg|\r\nX-Evil: 1", "control characters in the Referer"},
    };
    Fixture f;
    for (const auto& c : cases) {
        // A "|" ends the address and starts the Referer.
        const std::string text = c[0];
        f.Client.Request.Referer =
            text.find('|') == std::string::npos ? "" : text.substr(text.find('|') + 1);
        try {
            f.Client.Head(text.substr(0, text.find('|')));
            ADD_FAILURE() << c[0];
        } catch (const EHttpError& e) {
            EXPECT_EQ(std::string(e.what()), c[1]) << c[0];
        }
    }
    EXPECT_EQ(f.Server.Connections(), 0);
}

// ---- status handling ----

TEST(HttpClientStatus, RedirectFailsAndLeavesStreamAlone) {
    Fixture f;
    f.Server.Enqueue(
        Reply(MakeResponse(302, "Found", {"Location: http://else.example/"}, "moved")));
    std::string body = "old";
    try {
        f.Client.Get("http://cam.example/a.jpg", body);
        FAIL() << "redirect followed";
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.Code, 302);
        EXPECT_EQ(e.ErrorBody, "moved");
    }
    EXPECT_EQ(body, "old");
    EXPECT_EQ(f.Client.Response.ResponseCode, 302);
    EXPECT_EQ(f.Client.Response.ResponseText, "HTTP/1.1 302 Found");
    EXPECT_EQ(f.Server.RequestCount(), 1);
}

TEST(HttpClientStatus, OkWithLocationIsARedirect) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {"Location: /x"}, "body")));
    std::string body;
    EXPECT_THROW(f.Client.Get("http://cam.example/a.jpg", body), EHttpProtocolError);
    EXPECT_EQ(body, "");
}

TEST(HttpClientStatus, NotFoundReadsErrorBodyAndKeepsConnection) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(404, "Not Found", {}, "no such cam")));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "pic")));
    std::string body;
    try {
        f.Client.Get("http://cam.example/a.jpg", body);
        FAIL();
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.Code, 404);
        EXPECT_EQ(e.ErrorBody, "no such cam");
        EXPECT_NE(std::string(e.what()).find("HTTP/1.1 404 Not Found"), std::string::npos);
    }
    f.Client.Get("http://cam.example/a.jpg", body);
    EXPECT_EQ(body, "pic");
    EXPECT_EQ(f.Server.Connections(), 1);
}

TEST(HttpClientStatus, ContinueAnswersAreSkipped) {
    Fixture f;
    f.Server.Enqueue(Reply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: y\r\n\r\n" +
                           MakeResponse(200, "OK", {}, "after")));
    std::string body;
    f.Client.Get("http://cam.example/a.jpg", body);
    EXPECT_EQ(body, "after");
    EXPECT_EQ(f.Client.Response.ResponseCode, 200);
}

TEST(HttpClientStatus, OtherStatusesFailAndCodeIsParsed) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(304, "Not Modified", {}, "", false)));
    f.Server.Enqueue(Reply(MakeResponse(500, "Oops", {}, "e")));
    f.Server.Enqueue(Reply("HTTP/1.1 abc Weird\r\nContent-Length: 0\r\n\r\n"));
    std::string body;
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpProtocolError);
    EXPECT_EQ(f.Client.Response.ResponseCode, 304);
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpProtocolError);
    EXPECT_EQ(f.Client.Response.ResponseCode, 500);
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpProtocolError);
    EXPECT_EQ(f.Client.Response.ResponseCode, -1);
    EXPECT_EQ(body, "");
}

TEST(HttpClientStatus, FailureBeforeAnswerKeepsPreviousResponse) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {"Content-Length: 7"}, "", false)));
    f.Client.Head("http://cam.example/a");
    HttpAnswer closeAtOnce;
    closeAtOnce.Close();
    f.Server.Enqueue(closeAtOnce);
    f.Server.Enqueue(closeAtOnce);
    EXPECT_THROW(f.Client.Head("http://other.example/a"), EHttpError);
    EXPECT_EQ(f.Client.Response.ResponseCode, 200);
    EXPECT_EQ(f.Client.Response.ContentLength, 7);
}

TEST(HttpClientStatus, AnswerCutInHeadersFails) {
    Fixture f;
    HttpAnswer a;
    a.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n").Close();
    f.Server.Enqueue(a);
    std::string body;
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    EXPECT_FALSE(f.Client.Connected());
}

// ---- bodies ----

TEST(HttpClientBody, ByLengthInPortionsWithRunningCount) {
    Fixture f;
    std::string image(5000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7);
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, image)));
    std::vector<int64_t> counts;
    f.Client.RecvBufferSize = 1024;
    f.Client.OnWork = [&](THttpClient&, TWorkMode mode, int64_t n) {
        EXPECT_EQ(mode, TWorkMode::Read);
        counts.push_back(n);
    };
    std::string body = "pre:";
    f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "pre:" + image);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), 5000);
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_LE(counts[i] - (i ? counts[i - 1] : 0), 1024) << i;
    EXPECT_GE(counts.size(), 5u);
    EXPECT_EQ(f.Client.Response.ContentLength, 5000);
}

TEST(HttpClientBody, ChunkedWithoutSizeLinesAndCountPerChunk) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {"Transfer-Encoding: chunked"},
                                        Chunked({"hello ", std::string(3000, 'w'), "!"}), false)));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "next")));
    std::vector<int64_t> counts;
    f.Client.OnWork = [&](THttpClient&, TWorkMode, int64_t n) { counts.push_back(n); };
    std::string body;
    f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "hello " + std::string(3000, 'w') + "!");
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 6);
    EXPECT_EQ(counts.back(), 1);
    // The connection is still in step for the next answer.
    std::string next;
    f.Client.Get("http://cam.example/a", next);
    EXPECT_EQ(next, "next");
    EXPECT_EQ(f.Server.Connections(), 1);
}

TEST(HttpClientBody, UntilCloseAndCloseBeforeLength) {
    Fixture f;
    HttpAnswer untilClose;
    untilClose.Send("HTTP/1.1 200 OK\r\n\r\nall of it").Close();
    HttpAnswer early;
    early.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this").Close();
    f.Server.Enqueue(untilClose);
    f.Server.Enqueue(early);
    std::string body;
    f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "all of it");
    EXPECT_EQ(f.Client.Response.ContentLength, -1);
    std::string part;
    f.Client.Get("http://cam.example/a", part);
    EXPECT_EQ(part, "only this");
    EXPECT_EQ(f.Server.Connections(), 2);
}

TEST(HttpClientBody, NoBodyForZeroLengthAnd204) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "")));
    f.Server.Enqueue(Reply("HTTP/1.1 204 No Content\r\n\r\n"));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "z")));
    std::string body;
    f.Client.Get("http://cam.example/a", body);
    f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "");
    f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "z");
    EXPECT_EQ(f.Server.Connections(), 1);
}

TEST(HttpClientBody, HeadLengthsAndNoBodyRead) {
    Fixture f;
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n"));
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nX-A: b\r\n\r\n"));
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"));
    f.Client.Head("http://cam.example/a");
    EXPECT_EQ(f.Client.Response.ContentLength, 1234);
    f.Client.Head("http://cam.example/a");
    EXPECT_EQ(f.Client.Response.ContentLength, 0);
    f.Client.Head("http://cam.example/a");
    EXPECT_EQ(f.Client.Response.ContentLength, -1);
    f.Client.Head("http://cam.example/a");
    EXPECT_EQ(f.Client.Response.ContentLength, -1);
    EXPECT_EQ(f.Server.Connections(), 1);
    EXPECT_EQ(THttpClient().Response.ContentLength, -1);
    EXPECT_EQ(THttpClient().Response.LastModified.Local, 0);
}

// ---- cookies and connections ----

TEST(HttpClientCookies, HeadCookieIsSentOnNextGetToSameHostOnly) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(
        200, "OK", {"Set-Cookie: session=abc123; Path=/; HttpOnly", "set-cookie2: v=2"}, "")));
    f.Server.SetHandler([](const auto&) { return Reply(MakeResponse(200, "OK", {}, "i")); });
    f.Client.Head("http://cam.example/a.jpg");
    std::string body;
    f.Client.Get("http://cam.example/a.jpg", body);
    f.Client.Get("http://other.example/a.jpg", body);
    auto reqs = f.Server.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_NE(reqs[1].Raw.find("\r\nCookie: session=abc123; v=2\r\n"), std::string::npos)
        << reqs[1].Raw;
    EXPECT_EQ(reqs[2].Raw.find("Cookie:"), std::string::npos);
    EXPECT_EQ(reqs[0].Raw.find("Cookie:"), std::string::npos);
}

TEST(HttpClientConnection, KeepAliveReusesAndCloseDoesNot) {
    Fixture f;
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "1")));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "2")));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {"Connection: Close "}, "3")));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {"Proxy-Connection: close"}, "4")));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "5")));
    std::string body;
    for (int i = 0; i < 5; ++i)
        f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "12345");
    EXPECT_EQ(f.Server.Connections(), 3);
    // Another host closes the connection too.
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "6")));
    f.Client.Get("http://b.example/a", body);
    EXPECT_EQ(f.Server.Connections(), 4);
    f.Client.Disconnect();
    EXPECT_FALSE(f.Client.Connected());
}

TEST(HttpClientConnection, KeptConnectionClosedByServerIsRetriedOnce) {
    Fixture f;
    HttpAnswer thenClose;
    thenClose.Send(MakeResponse(200, "OK", {}, "1")).Pause(20ms).Close();
    f.Server.Enqueue(thenClose);
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {}, "2")));
    std::string body;
    f.Client.Get("http://cam.example/a", body);
    ASSERT_TRUE(f.Server.WaitForRequests(1, 2s));
    // Wait until the server has really closed its end.
    ASSERT_TRUE(f.Server.WaitForOpenConnections(0, 2s));
    f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "12");
}

// ---- time-outs and hostile servers ----

TEST(HttpClientLimits, ReadTimeoutKeepsBytesSoFar) {
    Fixture f;
    HttpAnswer a;
    a.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst").Stall();
    f.Server.Enqueue(a);
    f.Client.ReadTimeout = 50;
    std::string body;
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(body, "first");
}

TEST(HttpClientLimits, ErrorBodyHasItsOwnTimeout) {
    Fixture f;
    HttpAnswer a;
    a.Send("HTTP/1.1 404 Nope\r\nContent-Length: 100\r\n\r\npart").Stall();
    f.Server.Enqueue(a);
    f.Client.ReadTimeout = 0; // would wait for ever
    f.Client.ErrorReadTimeout = 50;
    std::string body;
    try {
        f.Client.Get("http://cam.example/a", body);
        FAIL();
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.Code, 404);
    }
    EXPECT_FALSE(f.Client.Connected());
}

TEST(HttpClientLimits, HeaderLinesAndBlockAreCapped) {
    Fixture f;
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nX-Long: " + std::string(16400, 'a') + "\r\n\r\n"));
    EXPECT_THROW(f.Client.Head("http://cam.example/a"), EHttpError);
    // Just under the line limit is fine.
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nX-Ok: " + std::string(16000, 'a') + "\r\n\r\n"));
    EXPECT_NO_THROW(f.Client.Head("http://cam.example/a"));
    std::string many = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 2000; ++i)
        many += "X-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
    f.Server.Enqueue(Reply(many + "\r\n"));
    EXPECT_THROW(f.Client.Head("http://cam.example/a"), EHttpError);
    std::string continues;
    for (int i = 0; i < 50000; ++i)
        continues += "HTTP/1.1 100 Continue\r\n\r\n";
    f.Server.Enqueue(Reply(continues));
    EXPECT_THROW(f.Client.Head("http://cam.example/a"), EHttpError);
}

TEST(HttpClientLimits, BodiesAreCappedAndSizesCannotOverflow) {
    Fixture f;
    f.Client.MaxBodySize = 10000;
    std::string body;
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nContent-Length: 10001\r\n\r\n"));
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    HttpAnswer endless;
    endless.Send("HTTP/1.1 200 OK\r\n\r\n" + std::string(20000, 'e')).Stall();
    f.Server.Enqueue(endless);
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    EXPECT_LE(body.size(), 10000u + 32768u);
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "fffffffffffffffffffffff\r\nabc"));
    body.clear();
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    f.Server.Enqueue(
        Reply(MakeResponse(200, "OK", {"Transfer-Encoding: chunked"},
                           Chunked({std::string(6000, 'a'), std::string(6000, 'b')}), false)));
    body.clear();
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    // A chunk size that is not hexadecimal ends the body.
    f.Server.Enqueue(Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "3\r\nabc\r\nzz\r\n\r\n"));
    body.clear();
    f.Client.Get("http://cam.example/a", body);
    EXPECT_EQ(body, "abc");
}

TEST(HttpClientLimits, DrippingServerIsBoundedByRequestLimit) {
    Fixture f;
    HttpAnswer drip;
    drip.Drip(MakeResponse(200, "OK", {}, std::string(1000, 'd')), 5ms);
    f.Server.Enqueue(drip);
    f.Client.ReadTimeout = 1000;
    f.Client.RequestTimeLimit = 150ms;
    std::string body;
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(HttpClientLimits, ResetMidBodyFails) {
    Fixture f;
    HttpAnswer a;
    a.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc").Pause(20ms).Reset();
    f.Server.Enqueue(a);
    std::string body;
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
}

TEST(HttpClientLimits, AbortFromAnotherThreadEndsABlockedRead) {
    Fixture f;
    HttpAnswer a;
    a.Stall();
    f.Server.Enqueue(a);
    f.Client.ReadTimeout = 0;
    std::thread stopper([&] {
        f.Server.WaitForRequests(1, 5s);
        f.Client.Abort();
    });
    std::string body;
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    stopper.join();
    EXPECT_THROW(f.Client.Get("http://cam.example/a", body), EHttpError);
    EXPECT_EQ(f.Server.RequestCount(), 1);
}

TEST(HttpClientConnection, RefusedConnectionAndIpv6) {
    THttpClient c;
    c.ReadTimeout = 1000;
    int port;
    {
        HttpTestServer gone;
        port = gone.Port();
    }
    EXPECT_THROW(c.Head("http://127.0.0.1:" + std::to_string(port) + "/"), EHttpError);
    std::unique_ptr<HttpTestServer> v6;
    try {
        v6 = std::make_unique<HttpTestServer>(nullptr, true);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    v6->Enqueue(Reply(MakeResponse(200, "OK", {}, "six")));
    std::string body;
    c.Get(v6->Url("/p"), body);
    EXPECT_EQ(body, "six");
    EXPECT_EQ(Lines(v6->Requests()[0].Raw)[1], "Host: [::1]:" + std::to_string(v6->Port()));
}

// ---- dates ----

TEST(HttpDate, ThreeFormsAndOffsets) {
    std::time_t t = 0;
    const std::time_t expected = 784111777; // 1994-11-06 08:49:37 GMT
    ASSERT_TRUE(ocelis::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", t));
    EXPECT_EQ(t, expected);
    ASSERT_TRUE(ocelis::ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT", t));
    EXPECT_EQ(t, expected);
    ASSERT_TRUE(ocelis::ParseHttpDate("Sun Nov  6 08:49:37 1994", t));
    EXPECT_EQ(t, expected);
    ASSERT_TRUE(ocelis::ParseHttpDate("06 Nov 1994 09:49:37 +0100", t));
    EXPECT_EQ(t, expected);
    ASSERT_TRUE(ocelis::ParseHttpDate("Nov 06 1994 03:49:37 GMT-0500", t));
    EXPECT_EQ(t, expected);
    ASSERT_TRUE(ocelis::ParseHttpDate("Thu, 01 Jan 15 00:00:00 GMT", t));
    EXPECT_EQ(t, 1420070400);
    EXPECT_FALSE(ocelis::ParseHttpDate("", t));
    EXPECT_FALSE(ocelis::ParseHttpDate("yesterday", t));
    EXPECT_FALSE(ocelis::ParseHttpDate("Sun, 31 Feb 1994 08:49:37 GMT", t));
    EXPECT_FALSE(ocelis::ParseHttpDate("Sun, 06 Nov 1994 25:49:37 GMT", t));
}

TEST(HttpDate, LastModifiedIsLocalAndUnreadableIsTheOffset) {
    Fixture f;
    f.Server.Enqueue(
        Reply(MakeResponse(200, "OK", {"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"}, "")));
    f.Server.Enqueue(Reply(MakeResponse(200, "OK", {"Last-Modified: garbage"}, "")));
    f.Client.Head("http://cam.example/a");
    EXPECT_DOUBLE_EQ(f.Client.Response.LastModified.Local, ocelis::UnixToLocalDateTime(784111777));
    f.Client.Head("http://cam.example/a");
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    EXPECT_DOUBLE_EQ(f.Client.Response.LastModified.Local, lt.tm_gmtoff / 86400.0);
}
