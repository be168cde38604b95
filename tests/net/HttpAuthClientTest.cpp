// The client answering 401 challenges with a URL's user info, against a scripted camera.
#include "net/HttpAuth.h"
#include "net/HttpClient.h"
#include "support/DigestCheck.h"
#include "support/HttpTestServer.h"
#include "support/TestCertificates.h"
#include "support/TlsTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using ocelis::ParseAuthChallenges;
using ocelis::TAuthChallenge;
using ocelis::test::AuthorizationOf;
using ocelis::test::HttpAnswer;
using ocelis::test::HttpRequestSeen;
using ocelis::test::HttpTestServer;
using ocelis::test::MakeResponse;
using ocelis::test::Reply;
using ocelis::test::RequestHeader;

namespace {

// Before the first TLS context of the process exists, whichever test runs first.
[[maybe_unused]] const ocelis::test::TestCertificates& kCerts =
    ocelis::test::TrustedTestCertificates();

const std::string kUrl = "http://user:secret@cam.example/a.jpg";
const std::string kBasicUserSecret = "Basic dXNlcjpzZWNyZXQ=";

std::string Param(const TAuthChallenge& c, const char* name) {
    return c.Param(name).value_or("<none>");
}

// Whether a Digest Authorization proves the camera's user and this password.
bool DigestProves(const TAuthChallenge& a, const HttpRequestSeen& r, const std::string& password) {
    return ocelis::test::DigestProves(a, r, "user", password);
}

// A camera that wants user "user" with password "secret". Nonces are "n1", "n2"... in order.
class TCamera {
public:
    // What follows realm and nonce in its Digest challenge.
    std::string DigestExtra = R"(, qop="auth", algorithm=MD5, opaque="op")";
    bool Basic = false;        // asks for Basic instead
    bool AlwaysStale = false;  // every right answer is told its nonce is stale
    bool RefuseAll = false;    // every answer to credentials is a plain refusal
    bool SilentExpiry = false; // an expired nonce gets a fresh challenge without stale
    // The header values of a refusal of credentials; empty: a fresh challenge.
    std::vector<std::string> RefusalHeaders;

    HttpAnswer Answer(const HttpRequestSeen& r) {
        std::lock_guard<std::mutex> lock(FMutex);
        const std::optional<TAuthChallenge> auth = AuthorizationOf(r);
        const bool head = r.Method == "HEAD";
        if (!auth)
            return Challenge(head, false);
        if (RefuseAll && !RefusalHeaders.empty())
            return Reply(MakeResponse(401, "Unauthorized", RefusalHeaders, ""));
        if (Basic)
            return auth->Token68 == kBasicUserSecret.substr(6) && !RefuseAll
                       ? Ok(head)
                       : Challenge(head, false);
        if (RefuseAll || !DigestProves(*auth, r, "secret"))
            return Challenge(head, false);
        if (AlwaysStale || FExpired || auth->Param("nonce") != FNonce) {
            FExpired = false;
            return Challenge(head, !SilentExpiry);
        }
        return Ok(head);
    }
    // The next right answer with the current nonce is told it is stale.
    void ExpireNonce() {
        std::lock_guard<std::mutex> lock(FMutex);
        FExpired = true;
    }

private:
    // A HEAD's answer has no body.
    HttpAnswer Challenge(bool head, bool stale) {
        FNonce = "n" + std::to_string(++FNonces);
        const std::string header = Basic ? R"(WWW-Authenticate: Basic realm="cam")"
                                         : R"(WWW-Authenticate: Digest realm="cam", nonce=")" +
                                               FNonce + "\"" + DigestExtra +
                                               (stale ? ", stale=TRUE" : "");
        return Reply(MakeResponse(401, "Unauthorized", {header}, head ? "" : "denied"));
    }
    static HttpAnswer Ok(bool head) {
        return Reply(MakeResponse(200, "OK", {}, head ? "" : "img"));
    }

    std::mutex FMutex;
    int FNonces = 0;
    std::string FNonce;
    bool FExpired = false;
};

// The camera first: the server's threads use it until the server stops.
struct TRig {
    TCamera Camera;
    HttpTestServer Server;
    THttpClient Client;
    TRig() {
        Server.SetHandler([this](const HttpRequestSeen& r) { return Camera.Answer(r); });
        Client.ConnectAddress = "127.0.0.1:" + std::to_string(Server.Port());
        Client.ReadTimeout = 5000;
    }
};

struct TResult {
    bool Ok = false;
    THttpFailure Kind = THttpFailure::Other;
    int32_t Code = -1;
    std::string StatusLine;
    std::string Body;
};

TResult Fetch(THttpClient& client, bool head, const std::string& url) {
    TResult r;
    try {
        if (head)
            client.Head(url);
        else
            client.Get(url, r.Body);
        r.Ok = true;
    } catch (const EHttpError& e) {
        r.Kind = e.Kind;
        r.Code = e.Code;
        r.StatusLine = e.StatusLine;
    }
    return r;
}

} // namespace

TEST(HttpAuthClient, AnswersEachDigestAlgorithmOnTheSameConnection) {
    struct TCase {
        const char* Extra; // after realm and nonce
        const char* WantAlgorithm;
        bool WantQop;
    };
    const TCase cases[] = {
        {R"(, qop="auth", opaque="op")", "MD5", true},
        {R"(, qop="auth", algorithm=MD5, opaque="op")", "MD5", true},
        {R"(, qop="auth", algorithm=MD5-sess, opaque="op")", "MD5-sess", true},
        {R"(, qop="auth-int,auth", algorithm=SHA-256, opaque="op")", "SHA-256", true},
        {R"(, qop="auth", algorithm=sha-256-SESS, opaque="op")", "SHA-256-sess", true},
        {R"(, opaque="op")", "MD5", false},
        {R"(, opaque="op", algorithm=SHA-256)", "SHA-256", false},
    };
    for (const TCase& c : cases) {
        for (const bool head : {false, true}) {
            SCOPED_TRACE(std::string(c.Extra) + (head ? " HEAD" : " GET"));
            TRig rig;
            rig.Camera.DigestExtra = c.Extra;
            const TResult got = Fetch(rig.Client, head, kUrl);
            EXPECT_TRUE(got.Ok);
            EXPECT_EQ(got.Body, head ? "" : "img");
            const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
            ASSERT_EQ(reqs.size(), 2u);
            EXPECT_FALSE(RequestHeader(reqs[0], "Authorization"));
            const std::optional<TAuthChallenge> a = AuthorizationOf(reqs[1]);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->Scheme, "Digest");
            EXPECT_TRUE(DigestProves(*a, reqs[1], "secret"));
            EXPECT_EQ(Param(*a, "algorithm"), c.WantAlgorithm);
            EXPECT_EQ(Param(*a, "realm"), "cam");
            EXPECT_EQ(Param(*a, "nonce"), "n1");
            EXPECT_EQ(Param(*a, "opaque"), "op");
            EXPECT_EQ(Param(*a, "uri"), "/a.jpg");
            const std::string raw = *RequestHeader(reqs[1], "Authorization");
            EXPECT_NE(raw.find(std::string(", algorithm=") + c.WantAlgorithm + ","),
                      std::string::npos)
                << raw;
            if (c.WantQop) {
                EXPECT_NE(raw.find(", nc=00000001, "), std::string::npos) << raw;
                EXPECT_NE(raw.find(", qop=auth, "), std::string::npos) << raw;
                EXPECT_EQ(Param(*a, "cnonce").size(), 32u);
            } else {
                EXPECT_FALSE(a->Param("qop"));
                EXPECT_FALSE(a->Param("nc"));
                EXPECT_FALSE(a->Param("cnonce"));
            }
            // The refusal's body was read, so the answer went on the kept connection.
            EXPECT_EQ(rig.Server.Connections(), 1);
        }
    }
}

TEST(HttpAuthClient, TheDigestUriIsTheRequestTargetAsSent) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@cam.example:80/a.jpg?x=1,2", "/a.jpg?x=1,2"},
        {"http://user:secret@cam.example:8080\\pics\\now.jpg#top", "/pics/now.jpg"},
        {"http://user:secret@cam.example", "/"},
        {"http://user:secret@cam.example?q", "/?q"},
    };
    for (const auto& [url, want] : cases) {
        SCOPED_TRACE(url);
        TRig rig;
        EXPECT_TRUE(Fetch(rig.Client, false, url).Ok);
        const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(reqs[1].Target, want);
        const std::optional<TAuthChallenge> a = AuthorizationOf(reqs[1]);
        ASSERT_TRUE(a);
        EXPECT_EQ(Param(*a, "uri"), want);
    }
}

TEST(HttpAuthClient, BasicOverHttpWhenNothingElseIsOffered) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@cam.example/a.jpg", "Basic dXNlcjpzZWNyZXQ="},
        {"http://us%65r:s%2Fcret@cam.example/a.jpg", "Basic dXNlcjpzL2NyZXQ="},
        {"http://user:@cam.example/a.jpg", "Basic dXNlcjo="},
        {"http://user@cam.example/a.jpg", "Basic dXNlcjo="},
    };
    for (const auto& [url, want] : cases) {
        SCOPED_TRACE(url);
        HttpTestServer server([](const HttpRequestSeen& r) {
            return RequestHeader(r, "Authorization")
                       ? Reply(MakeResponse(200, "OK", {}, "img"))
                       : Reply(MakeResponse(401, "Unauthorized",
                                            {R"(WWW-Authenticate: Basic realm="cam")"}, ""));
        });
        THttpClient client;
        client.ConnectAddress = "127.0.0.1:" + std::to_string(server.Port());
        EXPECT_TRUE(Fetch(client, false, url).Ok);
        EXPECT_TRUE(Fetch(client, false, url).Ok);
        const std::vector<HttpRequestSeen> reqs = server.Requests();
        ASSERT_EQ(reqs.size(), 3u);
        EXPECT_FALSE(RequestHeader(reqs[0], "Authorization"));
        EXPECT_EQ(RequestHeader(reqs[1], "Authorization"), want);
        EXPECT_EQ(RequestHeader(reqs[2], "Authorization"), want); // up front
    }
}

TEST(HttpAuthClient, ChoosesSha256ThenMd5ThenBasicAmongTheChallenges) {
    const std::string md5 = R"(Digest realm="cam", nonce="m", qop="auth")";
    const std::string sha = R"(Digest realm="cam", nonce="s", qop="auth", algorithm=SHA-256)";
    const std::string unknown = R"(Digest realm="cam", nonce="u", algorithm=SHA-512-256)";
    const std::string basic = R"(Basic realm="cam")";
    struct TCase {
        const char* Name;
        std::vector<std::string> Headers;
        std::optional<std::string> Want; // the nonce answered, "basic", or no answer at all
    };
    const TCase cases[] = {
        {"two challenges in one header", {md5 + ", " + sha}, "s"},
        {"one header each", {sha, md5}, "s"},
        {"basic first", {basic, md5}, "m"},
        {"basic and a digest that cannot be answered", {basic + ", " + unknown}, {}},
        {"basic alone", {basic}, "basic"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> headers;
        for (const std::string& h : c.Headers)
            headers.push_back("WWW-Authenticate: " + h);
        HttpTestServer server([&headers](const HttpRequestSeen& r) {
            return RequestHeader(r, "Authorization")
                       ? Reply(MakeResponse(200, "OK", {}, "img"))
                       : Reply(MakeResponse(401, "Unauthorized", headers, ""));
        });
        THttpClient client;
        client.ConnectAddress = "127.0.0.1:" + std::to_string(server.Port());
        const TResult got = Fetch(client, false, kUrl);
        EXPECT_EQ(got.Ok, c.Want.has_value());
        const std::vector<HttpRequestSeen> reqs = server.Requests();
        ASSERT_EQ(reqs.size(), c.Want ? 2u : 1u);
        if (!c.Want) {
            EXPECT_EQ(got.Kind, THttpFailure::AuthenticationRequired);
            continue;
        }
        const std::optional<TAuthChallenge> a = AuthorizationOf(reqs[1]);
        ASSERT_TRUE(a);
        const std::string answered =
            a->Scheme == "Basic" ? "basic" : a->Param("nonce").value_or("");
        EXPECT_EQ(answered, *c.Want);
        if (a->Scheme == "Basic") {
            EXPECT_EQ("Basic " + a->Token68, kBasicUserSecret);
        }
    }
}

TEST(HttpAuthClient, CredentialsGoUpFrontWithTheNextNonceCount) {
    TRig rig;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Fetch(rig.Client, i == 1, kUrl).Ok) << i;
    // A new client sharing the cache goes on counting; one with a cache of its own starts over.
    THttpClient sharing;
    sharing.ConnectAddress = rig.Client.ConnectAddress;
    sharing.AuthCache = rig.Client.AuthCache;
    EXPECT_TRUE(Fetch(sharing, false, kUrl).Ok);
    THttpClient fresh;
    fresh.ConnectAddress = rig.Client.ConnectAddress;
    EXPECT_TRUE(Fetch(fresh, false, kUrl).Ok);

    const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
    ASSERT_EQ(reqs.size(), 7u);
    struct TWant {
        const char* Nc; // nullptr: no Authorization
        const char* Nonce;
    };
    const TWant want[] = {{nullptr, ""},      {"00000001", "n1"}, {"00000002", "n1"},
                          {"00000003", "n1"}, {"00000004", "n1"}, {nullptr, ""},
                          {"00000001", "n2"}};
    std::vector<std::string> cnonces;
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        SCOPED_TRACE(i);
        const std::optional<TAuthChallenge> a = AuthorizationOf(reqs[i]);
        ASSERT_EQ(a.has_value(), want[i].Nc != nullptr);
        if (!a)
            continue;
        EXPECT_EQ(Param(*a, "nc"), want[i].Nc);
        EXPECT_EQ(Param(*a, "nonce"), want[i].Nonce);
        EXPECT_TRUE(DigestProves(*a, reqs[i], "secret"));
        cnonces.push_back(Param(*a, "cnonce"));
    }
    std::sort(cnonces.begin(), cnonces.end());
    EXPECT_EQ(std::unique(cnonces.begin(), cnonces.end()), cnonces.end());
}

// Many cameras drop a nonce without saying stale: credentials sent up front with it are
// answered once more, not taken as refused.
TEST(HttpAuthClient, ANonceDroppedWithoutStaleIsAnsweredOnceMore) {
    TRig rig;
    rig.Camera.SilentExpiry = true;
    EXPECT_TRUE(Fetch(rig.Client, false, kUrl).Ok);
    rig.Camera.ExpireNonce();
    EXPECT_TRUE(Fetch(rig.Client, false, kUrl).Ok);
    EXPECT_TRUE(Fetch(rig.Client, true, kUrl).Ok);
    // Asked, answered; up front (a fresh challenge), answered; up front.
    EXPECT_EQ(rig.Server.Requests().size(), 5u);
}

TEST(HttpAuthClient, AStaleNonceIsAnsweredAgainWithoutCountingAsARefusal) {
    const char* cases[] = {", stale=TRUE", ", stale=\"true\"", ", STALE=True"};
    for (const char* stale : cases) {
        SCOPED_TRACE(stale);
        HttpTestServer server([stale](const HttpRequestSeen& r) {
            const std::optional<TAuthChallenge> a = AuthorizationOf(r);
            const std::string challenge =
                R"(WWW-Authenticate: Digest realm="cam", qop="auth", nonce=")" +
                std::to_string(r.Index) + "\"";
            if (!a)
                return Reply(MakeResponse(401, "Unauthorized", {challenge}, ""));
            // The nonce of the first answer expires with the second request.
            if (Param(*a, "nonce") == "0" && r.Index == 2)
                return Reply(MakeResponse(401, "Unauthorized", {challenge + stale}, ""));
            return Reply(MakeResponse(200, "OK", {}, "img"));
        });
        THttpClient client;
        client.ConnectAddress = "127.0.0.1:" + std::to_string(server.Port());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Fetch(client, false, kUrl).Ok) << i;
        const std::vector<HttpRequestSeen> reqs = server.Requests();
        ASSERT_EQ(reqs.size(), 5u);
        const std::pair<const char*, const char*> want[] = {
            {"", ""}, {"0", "00000001"}, {"0", "00000002"}, {"2", "00000001"}, {"2", "00000002"}};
        for (std::size_t i = 1; i < reqs.size(); ++i) {
            const std::optional<TAuthChallenge> a = AuthorizationOf(reqs[i]);
            ASSERT_TRUE(a) << i;
            EXPECT_EQ(Param(*a, "nonce"), want[i].first) << i;
            EXPECT_EQ(Param(*a, "nc"), want[i].second) << i;
        }
    }
}

TEST(HttpAuthClient, ANonceStaleEveryTimeEndsEachRequestAfterThreeSends) {
    for (const bool head : {false, true}) {
        SCOPED_TRACE(head ? "HEAD" : "GET");
        TRig rig;
        rig.Camera.AlwaysStale = true;
        // The first call learns the challenge; the next ones send up front.
        const int wantTotal[] = {3, 6, 9};
        for (int call = 0; call < 3; ++call) {
            const TResult got = Fetch(rig.Client, head, kUrl);
            EXPECT_FALSE(got.Ok);
            EXPECT_EQ(got.Kind, THttpFailure::NotAuthorised);
            EXPECT_EQ(got.Code, 401);
            EXPECT_EQ(rig.Server.RequestCount(), wantTotal[call]);
        }
        // Each stale answer's nonce is the next one sent, counted from 1.
        const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
        for (std::size_t i = 1; i < reqs.size(); ++i) {
            const std::optional<TAuthChallenge> a = AuthorizationOf(reqs[i]);
            ASSERT_TRUE(a) << i;
            EXPECT_EQ(Param(*a, "nonce"), "n" + std::to_string(i)) << i;
            EXPECT_EQ(Param(*a, "nc"), "00000001") << i;
        }
    }
}

TEST(HttpAuthClient, RefusedCredentialsAreNotSentAgainUntilThePauseIsOver) {
    struct TCase {
        const char* Name;
        bool Basic;
        std::vector<std::string> RefusalHeaders;
    };
    const TCase cases[] = {
        {"digest", false, {}},
        {"basic", true, {}},
        {"a refusal without a challenge", false, {"X-Reason: no"}},
        {"a refusal with a broken challenge", false, {R"(WWW-Authenticate: Digest realm="cam)"}},
        {"a stale nonce without a realm",
         false,
         {R"(WWW-Authenticate: Digest nonce="x", stale=true)"}},
    };
    for (const TCase& c : cases) {
        for (const bool head : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (head ? " HEAD" : " GET"));
            TRig rig;
            rig.Camera.Basic = c.Basic;
            rig.Camera.RefuseAll = true;
            rig.Camera.RefusalHeaders = c.RefusalHeaders;
            TResult got = Fetch(rig.Client, head, kUrl);
            EXPECT_EQ(got.Kind, THttpFailure::NotAuthorised);
            EXPECT_EQ(got.StatusLine, "HTTP/1.1 401 Unauthorized");
            EXPECT_EQ(rig.Server.RequestCount(), 2);
            // Refused: nothing is sent, not even a connection is opened.
            const int connections = rig.Server.Connections();
            rig.Client.Disconnect();
            got = Fetch(rig.Client, head, kUrl);
            EXPECT_EQ(got.Kind, THttpFailure::NotAuthorised);
            EXPECT_EQ(got.Code, 401);
            EXPECT_EQ(got.StatusLine, "HTTP/1.1 401 Unauthorized");
            EXPECT_EQ(rig.Server.RequestCount(), 2);
            EXPECT_EQ(rig.Server.Connections(), connections);
            // Another user on the same camera is still asked.
            EXPECT_EQ(Fetch(rig.Client, head, "http://admin:x@cam.example/a.jpg").Kind,
                      THttpFailure::NotAuthorised);
            EXPECT_EQ(rig.Server.RequestCount(), 4);
            // Once the pause is over the next request starts anew, without credentials.
            rig.Client.AuthCache->RefusalPause = std::chrono::milliseconds(0);
            EXPECT_EQ(Fetch(rig.Client, head, kUrl).Kind, THttpFailure::NotAuthorised);
            const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
            ASSERT_EQ(reqs.size(), 6u);
            EXPECT_FALSE(RequestHeader(reqs[4], "Authorization"));
            EXPECT_TRUE(RequestHeader(reqs[5], "Authorization"));
        }
    }
}

TEST(HttpAuthClient, ChallengesThatCannotBeAnsweredNeedAuthentication) {
    const std::vector<std::string> cases[] = {
        {},
        {R"(WWW-Authenticate: Digest realm="cam", nonce="n)"},
        {R"(WWW-Authenticate: Digest realm="cam")"},
        {R"(WWW-Authenticate: Digest realm="cam", nonce="n", algorithm=SHA-512-256)"},
        {R"(WWW-Authenticate: Digest realm="cam", nonce="n", qop="auth-int")"},
        {"WWW-Authenticate: Bearer realm=\"cam\"", "WWW-Authenticate: Negotiate"},
        {"WWW-Authenticate: ,,,", "WWW-Authenticate:"},
        {R"(WWW-Authenticate: "Digest realm="cam", nonce="n")"},
    };
    for (const std::vector<std::string>& headers : cases) {
        SCOPED_TRACE(headers.empty() ? "none" : headers[0]);
        HttpTestServer server([&headers](const HttpRequestSeen&) {
            return Reply(MakeResponse(401, "Unauthorized", headers, ""));
        });
        THttpClient client;
        client.ConnectAddress = "127.0.0.1:" + std::to_string(server.Port());
        const TResult got = Fetch(client, false, kUrl);
        EXPECT_EQ(got.Kind, THttpFailure::AuthenticationRequired);
        EXPECT_EQ(got.Code, 401);
        EXPECT_EQ(server.RequestCount(), 1);
        EXPECT_FALSE(RequestHeader(server.Requests()[0], "Authorization"));
    }
}

TEST(HttpAuthClient, WithoutUserInfoTheRequestIsUnchangedEvenWhereCredentialsWereLearnt) {
    TRig rig;
    const std::string exact = "GET /a.jpg HTTP/1.1\r\n"
                              "Host: cam.example\r\n"
                              "Accept: text/html, */*\r\n"
                              "User-Agent: Mozilla/3.0 (compatible; Ocelis)\r\n"
                              "\r\n";
    TResult got = Fetch(rig.Client, false, "http://cam.example/a.jpg");
    EXPECT_EQ(got.Kind, THttpFailure::AuthenticationRequired);
    EXPECT_TRUE(Fetch(rig.Client, false, kUrl).Ok);
    got = Fetch(rig.Client, false, "http://cam.example/a.jpg");
    EXPECT_EQ(got.Kind, THttpFailure::AuthenticationRequired);
    const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].Raw, exact);
    EXPECT_EQ(reqs[3].Raw, exact);
}

TEST(HttpAuthClient, CredentialsGoUpFrontOnlyToTheSameSchemeHostPortAndUser) {
    const std::pair<const char*, bool> cases[] = {
        {"http://user:secret@other.example/a.jpg", false},
        {"http://user:secret@cam.example:8080/a.jpg", false},
        {"http://admin:secret@cam.example/a.jpg", false},
        {"http://user:secret@cam.example:/b.jpg", true},
        {"http://user:secret@CAM.example:80/c.jpg", true},
    };
    for (const auto& [url, upFront] : cases) {
        SCOPED_TRACE(url);
        TRig rig;
        EXPECT_TRUE(Fetch(rig.Client, false, kUrl).Ok);
        Fetch(rig.Client, false, url);
        const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
        ASSERT_GE(reqs.size(), 3u);
        EXPECT_EQ(RequestHeader(reqs[2], "Authorization").has_value(), upFront);
    }
}

TEST(HttpAuthClient, CredentialsThatCouldWriteHeaderLinesAreNeverSent) {
    struct TCase {
        const char* Url;
        bool Basic;
    };
    const TCase cases[] = {
        {"http://a%0D%0AX-Evil:%201:secret@cam.example/a.jpg", false},
        {"http://user:se%0Acret@cam.example/a.jpg", true},
        {"http://a%3Ab:secret@cam.example/a.jpg", true}, // a colon Basic cannot carry
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        TRig rig;
        rig.Camera.Basic = c.Basic;
        const TResult got = Fetch(rig.Client, false, c.Url);
        EXPECT_EQ(got.Kind, THttpFailure::BadUrl);
        EXPECT_EQ(rig.Server.RequestCount(), 1);
    }
}

// One camera reached over http and over https at the same host and port.
TEST(HttpAuthClient, NothingLearntOverOneSchemeGoesUpFrontOverTheOther) {
    TRig rig;
    ocelis::test::TlsTestServer tls(rig.Server, ocelis::test::TrustedTestCertificates().Good);
    const std::string plain = rig.Client.ConnectAddress;
    const std::string secure = "127.0.0.1:" + std::to_string(tls.Port());
    struct TStep {
        const char* Url;
        const std::string* Address;
        std::vector<bool> WantAuthorization; // for each request of the step
    };
    const TStep steps[] = {
        {"http://user:secret@127.0.0.1:8443/a.jpg", &plain, {false, true}},
        {"https://user:secret@127.0.0.1:8443/a.jpg", &secure, {false, true}},
        {"https://user:secret@127.0.0.1:8443/a.jpg", &secure, {true}},
        // Up front with the http nonce, which the camera has since replaced: stale.
        {"http://user:secret@127.0.0.1:8443/a.jpg", &plain, {true, true}},
    };
    int seen = 0;
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Url);
        rig.Client.ConnectAddress = *s.Address;
        EXPECT_TRUE(Fetch(rig.Client, false, s.Url).Ok);
        const std::vector<HttpRequestSeen> reqs = rig.Server.Requests();
        ASSERT_EQ(reqs.size(), seen + s.WantAuthorization.size());
        for (std::size_t i = 0; i < s.WantAuthorization.size(); ++i)
            EXPECT_EQ(RequestHeader(reqs[seen + i], "Authorization").has_value(),
                      s.WantAuthorization[i])
                << i;
        seen = static_cast<int>(reqs.size());
    }
}

TEST(HttpAuthClient, OverTlsBasicIsSentWhenNoDigestOnOfferCanBeAnswered) {
    HttpTestServer inner([](const HttpRequestSeen& r) {
        return RequestHeader(r, "Authorization")
                   ? Reply(MakeResponse(200, "OK", {}, "img"))
                   : Reply(MakeResponse(
                         401, "Unauthorized",
                         {R"(WWW-Authenticate: Digest realm="cam", nonce="u", algorithm=SHA-512-256)",
                          R"(WWW-Authenticate: Basic realm="cam")"},
                         ""));
    });
    ocelis::test::TlsTestServer tls(inner, ocelis::test::TrustedTestCertificates().Good);
    THttpClient client;
    client.ReadTimeout = 5000;
    client.ConnectAddress = "127.0.0.1:" + std::to_string(tls.Port());
    EXPECT_TRUE(Fetch(client, false, "https://user:secret@127.0.0.1/a.jpg").Ok);
    const std::vector<HttpRequestSeen> reqs = inner.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(RequestHeader(reqs[1], "Authorization"), kBasicUserSecret);
}
