#include "net/HttpFailure.h"
#include "net/HttpClient.h"
#include "support/HttpTestServer.h"
#include "support/TestCertificates.h"
#include "support/TlsTestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using ocelis::test::HttpAnswer;
using ocelis::test::HttpTestServer;
using ocelis::test::MakeResponse;
using ocelis::test::Reply;
using ocelis::test::TlsTestServer;

namespace {

// A scripted server, optionally behind a TLS front, and a client that connects to it
// whatever host the URL names.
struct Rig {
    Rig() {
        Client.ConnectAddress = "127.0.0.1:" + std::to_string(Server.Port());
        Client.ReadTimeout = 5000;
    }
    HttpTestServer Server;
    std::unique_ptr<TlsTestServer> Tls;
    THttpClient Client;
    bool AbortOnRequest = false; // from another thread, once the server has the request
};

const std::string kUrl = "http://cam.example/a.jpg";

std::function<std::string(Rig&)> Answer(HttpAnswer answer) {
    return [answer](Rig& r) {
        r.Server.Enqueue(answer);
        return kUrl;
    };
}

uint16_t ClosedPort() {
    HttpTestServer gone;
    return gone.Port();
}

struct Case {
    const char* Name;
    std::function<std::string(Rig&)> Arrange; // returns the URL to get
    THttpFailure Kind;
    std::string Reason; // how the tooltip's text starts
    int32_t Code = -1;
    std::string StatusLine = {};
    std::string Location = {};
    std::string Host = {};
    int32_t TimeOutMs = 0;
};

} // namespace

TEST(HttpFailure, EachKindWithItsFieldsAndReason) {
    const Case cases[] = {
        {.Name = "name under .invalid",
         .Arrange =
             [](Rig& r) {
                 r.Client.ConnectAddress.clear();
                 return std::string("http://no-such-cam.invalid/a.jpg");
             },
         .Kind = THttpFailure::NameNotResolved,
         .Reason = "cannot resolve no-such-cam.invalid: ",
         .Host = "no-such-cam.invalid"},
        {.Name = "name in brackets",
         .Arrange =
             [](Rig& r) {
                 r.Client.ConnectAddress.clear();
                 return std::string("http://[no-such-cam.invalid]:8080/a.jpg");
             },
         .Kind = THttpFailure::NameNotResolved,
         .Reason = "cannot resolve no-such-cam.invalid: ",
         .Host = "no-such-cam.invalid"},
        {.Name = "closed port",
         .Arrange =
             [](Rig& r) {
                 r.Client.ConnectAddress = "127.0.0.1:" + std::to_string(ClosedPort());
                 return kUrl;
             },
         .Kind = THttpFailure::Refused,
         .Reason = "cannot connect to 127.0.0.1:"},
        {.Name = "read time-out",
         .Arrange =
             [](Rig& r) {
                 r.Client.ReadTimeout = 100;
                 return Answer(HttpAnswer().Stall())(r);
             },
         .Kind = THttpFailure::TimeOut,
         .Reason = "read time-out",
         .TimeOutMs = 100},
        {.Name = "whole-request limit",
         .Arrange =
             [](Rig& r) {
                 r.Client.RequestTimeLimit = 150ms;
                 return Answer(HttpAnswer().Drip(
                     MakeResponse(200, "OK", {}, std::string(1000, 'd')), 5ms))(r);
             },
         .Kind = THttpFailure::TimeOut,
         .Reason = "request took too long",
         .TimeOutMs = 150},
        {.Name = "404",
         .Arrange = Answer(Reply(MakeResponse(404, "Not Found", {}, "no"))),
         .Kind = THttpFailure::HttpStatus,
         .Reason = "HTTP/1.1 404 Not Found",
         .Code = 404,
         .StatusLine = "HTTP/1.1 404 Not Found"},
        {.Name = "304 is no redirect",
         .Arrange = Answer(Reply(MakeResponse(304, "Not Modified", {}, "", false))),
         .Kind = THttpFailure::HttpStatus,
         .Reason = "HTTP/1.1 304 Not Modified",
         .Code = 304,
         .StatusLine = "HTTP/1.1 304 Not Modified"},
        {.Name = "302 with Location",
         .Arrange = Answer(Reply(MakeResponse(302, "Found", {"Location: /new.jpg"}, ""))),
         .Kind = THttpFailure::Redirect,
         .Reason = "HTTP/1.1 302 Found",
         .Code = 302,
         .StatusLine = "HTTP/1.1 302 Found",
         .Location = "/new.jpg"},
        {.Name = "200 with Location",
         .Arrange =
             Answer(Reply(MakeResponse(200, "OK", {"Location: http://else.example/x"}, "x"))),
         .Kind = THttpFailure::Redirect,
         .Reason = "HTTP/1.1 200 OK",
         .Code = 200,
         .StatusLine = "HTTP/1.1 200 OK",
         .Location = "http://else.example/x"},
        {.Name = "401",
         .Arrange = Answer(Reply(MakeResponse(401, "Unauthorized", {}, ""))),
         .Kind = THttpFailure::AuthenticationRequired,
         .Reason = "HTTP/1.1 401 Unauthorized",
         .Code = 401,
         .StatusLine = "HTTP/1.1 401 Unauthorized"},
        {.Name = "401 to an address with user info, whose credentials are not sent",
         .Arrange =
             [](Rig& r) {
                 r.Server.Enqueue(Reply(MakeResponse(401, "Unauthorized", {}, "")));
                 return std::string("http://user:secret@cam.example/a.jpg");
             },
         .Kind = THttpFailure::AuthenticationRequired,
         .Reason = "HTTP/1.1 401 Unauthorized",
         .Code = 401,
         .StatusLine = "HTTP/1.1 401 Unauthorized"},
        {.Name = "closed in the header block",
         .Arrange = Answer(HttpAnswer().Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n").Close()),
         .Kind = THttpFailure::ClosedEarly,
         .Reason = "connection closed in the header block"},
        {.Name = "closed in a chunk",
         .Arrange = Answer(HttpAnswer()
                               .Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab")
                               .Close()),
         .Kind = THttpFailure::ClosedEarly,
         .Reason = "connection closed in a chunk"},
        {.Name = "body over its cap",
         .Arrange =
             [](Rig& r) {
                 r.Client.MaxBodySize = 10;
                 return Answer(Reply(MakeResponse(200, "OK", {}, std::string(11, 'b'))))(r);
             },
         .Kind = THttpFailure::TooLarge,
         .Reason = "body too large"},
        {.Name = "reset mid-body",
         .Arrange = Answer(HttpAnswer()
                               .Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")
                               .Pause(20ms)
                               .Reset()),
         .Kind = THttpFailure::Other,
         .Reason = "receive failed: "},
        {.Name = "aborted while waiting",
         .Arrange =
             [](Rig& r) {
                 r.AbortOnRequest = true;
                 return Answer(HttpAnswer().Stall())(r);
             },
         .Kind = THttpFailure::Aborted,
         .Reason = "request aborted"},
        {.Name = "refused certificate",
         .Arrange =
             [](Rig& r) {
                 r.Tls = std::make_unique<TlsTestServer>(
                     r.Server, ocelis::test::TrustedTestCertificates().SelfSigned);
                 r.Client.ConnectAddress = "127.0.0.1:" + std::to_string(r.Tls->Port());
                 return r.Tls->Url("/a.jpg");
             },
         .Kind = THttpFailure::Tls,
         .Reason = "TLS handshake with 127.0.0.1 failed: certificate not accepted"},
        {.Name = "stalled handshake",
         .Arrange =
             [](Rig& r) {
                 r.Tls = std::make_unique<TlsTestServer>(
                     r.Server, ocelis::test::TrustedTestCertificates().Good);
                 r.Tls->StallHandshakes(true);
                 r.Client.ConnectAddress = "127.0.0.1:" + std::to_string(r.Tls->Port());
                 r.Client.ReadTimeout = 100;
                 return r.Tls->Url("/a.jpg");
             },
         .Kind = THttpFailure::TimeOut,
         .Reason = "TLS handshake time-out",
         .TimeOutMs = 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rig rig;
        const std::string url = c.Arrange(rig);
        std::thread stopper;
        if (rig.AbortOnRequest)
            stopper = std::thread([&rig] {
                rig.Server.WaitForRequests(1, 5s);
                rig.Client.Abort();
            });
        std::string body;
        try {
            rig.Client.Get(url, body);
            ADD_FAILURE() << "the request succeeded";
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.Kind, c.Kind) << e.what();
            const std::string reason = ocelis::FailureReason(e);
            EXPECT_TRUE(reason.starts_with(c.Reason)) << reason;
            EXPECT_EQ(e.Code, c.Code);
            EXPECT_EQ(e.StatusLine, c.StatusLine);
            EXPECT_EQ(e.Location, c.Location);
            EXPECT_EQ(e.Host, c.Host);
            EXPECT_EQ(e.TimeOutMs, c.TimeOutMs);
            // Failures because of the answer stay catchable as they always were.
            EXPECT_EQ(dynamic_cast<const EHttpProtocolError*>(&e) != nullptr,
                      !c.StatusLine.empty());
        }
        if (stopper.joinable())
            stopper.join();
    }
}
