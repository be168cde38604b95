#include "net/Url.h"

#include <gtest/gtest.h>

#include <string>

using ocelis::TUrl;

namespace {

// Every part a reader of the address asks for, in one line; absent parts are left out.
std::string Describe(const TUrl& u) {
    std::string out = u.IsHttps() ? "https" : u.IsHttp() ? "http" : "other";
    if (u.HasScheme())
        out += " scheme=" + u.Scheme();
    if (u.HasUserInfo())
        out += " userinfo=" + u.UserInfo() + " user=" + u.User() + " password=" + u.Password();
    out += " host=" + u.Host();
    if (u.HostName() != u.Host())
        out += " name=" + u.HostName();
    if (u.HasPort())
        out += " port=" + u.Port();
    out += " target=" + u.Target() + " header=" + u.HostHeader();
    return out;
}

struct TParseCase {
    const char* Text;
    const char* Parts; // nullptr: refused
};

const TParseCase kParseCases[] = {
    // Scheme case and the Host header's port against each scheme's default.
    {"HTTP://cam.example/a.jpg",
     "http scheme=HTTP host=cam.example target=/a.jpg header=cam.example"},
    {"http://cam.example:80/",
     "http scheme=http host=cam.example port=80 target=/ header=cam.example"},
    {"http://cam.example:8080/x",
     "http scheme=http host=cam.example port=8080 target=/x header=cam.example:8080"},
    {"http://cam.example:443/x",
     "http scheme=http host=cam.example port=443 target=/x header=cam.example:443"},
    {"hTTpS://cam.example:443/",
     "https scheme=hTTpS host=cam.example port=443 target=/ header=cam.example"},
    {"https://cam.example:80/",
     "https scheme=https host=cam.example port=80 target=/ header=cam.example:80"},
    {"https://cam.example:8080",
     "https scheme=https host=cam.example port=8080 target=/ header=cam.example:8080"},
    {"http://cam.example:080/",
     "http scheme=http host=cam.example port=080 target=/ header=cam.example:080"},
    {"http://h:/x", "http scheme=http host=h port= target=/x header=h"},
    // User info: split at the last "@" of the authority, then at its first ":".
    {"http://us%20er:pa%3Ass:w@rd@cam.example/x",
     "http scheme=http userinfo=us%20er:pa%3Ass:w@rd user=us er password=pa:ss:w@rd "
     "host=cam.example target=/x header=cam.example"},
    {"http://@cam.example/",
     "http scheme=http userinfo= user= password= host=cam.example target=/ header=cam.example"},
    {"http://u%zz%4@h/",
     "http scheme=http userinfo=u%zz%4 user=u%zz%4 password= host=h target=/ header=h"},
    {"http://cam.example/p@q/x@y",
     "http scheme=http host=cam.example target=/p@q/x@y header=cam.example"},
    // IPv6 literals keep their brackets except for name resolution.
    {"http://[::1]/x", "http scheme=http host=[::1] name=::1 target=/x header=[::1]"},
    {"http://user@[fe80::1%25eth0]:8080/x",
     "http scheme=http userinfo=user user=user password= host=[fe80::1%25eth0] name=fe80::1%25eth0 "
     "port=8080 target=/x header=[fe80::1%25eth0]:8080"},
    {"https://[::1]:443", "https scheme=https host=[::1] name=::1 port=443 target=/ header=[::1]"},
    {"http://[::1]:/", "http scheme=http host=[::1] name=::1 port= target=/ header=[::1]"},
    // Backslashes, fragments, queries straight after the authority.
    {"http:\\\\cam.example\\pics\\now.jpg?size=2#top",
     "http scheme=http host=cam.example target=/pics/now.jpg?size=2 header=cam.example"},
    {"http://cam.example#x/y", "http scheme=http host=cam.example target=/ header=cam.example"},
    {"http://h?x=1", "http scheme=http host=h target=/?x=1 header=h"},
    {"http://h?u=http://o/p", "http scheme=http host=h target=/?u=http://o/p header=h"},
    {"http://h/a b%20c?d e", "http scheme=http host=h target=/a b%20c?d e header=h"},
    // No scheme, unknown schemes, no host, a host with colons in it.
    {"cam.example:8080/x", "other host=cam.example port=8080 target=/x header=cam.example:8080"},
    {"javascript:alert(1)",
     "other host=javascript port=alert(1) target=/ header=javascript:alert(1)"},
    {"ftp://h:81/x", "other scheme=ftp host=h port=81 target=/x header=h:81"},
    {"://h/x", "other scheme= host=h target=/x header=h"},
    {"http:///x", "http scheme=http host= target=/x header="},
    {"", "other host= target=/ header="},
    {"http://a:b:c/", "http scheme=http host=a:b port=c target=/ header=a:b:c"},
    {"http://h\xc3\xa9/", "http scheme=http host=h\xc3\xa9 target=/ header=h\xc3\xa9"},
    // Refused hosts.
    {"http://a b/x", nullptr},
    {"http://a\tb/", nullptr},
    {"http://h\r\nX: y/", nullptr},
    {"http://h\x7f/", nullptr},
    {"http://[::1/x", nullptr},
    {"http://[::1]x/", nullptr},
    {"http://[]/", nullptr},
    {"http://[a[b]/", nullptr},
    {"http://a]b/", nullptr},
    {"http://a[::1]:80/", nullptr},
};

TEST(Url, ParseSplitsEveryPart) {
    for (const TParseCase& c : kParseCases) {
        const std::optional<TUrl> url = TUrl::Parse(c.Text);
        if (!c.Parts) {
            EXPECT_FALSE(url) << c.Text << " -> " << Describe(*url);
            continue;
        }
        ASSERT_TRUE(url) << c.Text;
        EXPECT_EQ(Describe(*url), c.Parts) << c.Text;
    }
}

TEST(Url, WrittenBackParsesToTheSameParts) {
    for (const TParseCase& c : kParseCases) {
        const std::optional<TUrl> url = TUrl::Parse(c.Text);
        if (!url)
            continue;
        const std::optional<TUrl> again = TUrl::Parse(url->ToString());
        ASSERT_TRUE(again) << c.Text << " -> " << url->ToString();
        EXPECT_EQ(Describe(*again), Describe(*url)) << c.Text << " -> " << url->ToString();
        EXPECT_EQ(*again, *url) << c.Text;
    }
}

TEST(Url, EffectivePortFallsBackToTheDefault) {
    const char* cases[][2] = {
        {"http://h/", "80"}, {"https://h/", "443"},      {"HTTPS://h:/", "443"},
        {"ftp://h/", "80"},  {"http://h:8080/", "8080"}, {"https://h:80/", "80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUrl::Parse(c[0])->EffectivePort(), c[1]) << c[0];
}

struct TResolveCase {
    const char* Base;
    const char* Reference;
    const char* Want; // nullptr: no address
};

const TResolveCase kResolveCases[] = {
    {"http://u@h:81/a/b/c.jpg?x", "d.jpg", "http://u@h:81/a/b/d.jpg"},
    {"http://u@h:81/a/b/c.jpg?x", "../d.jpg", "http://u@h:81/a/d.jpg"},
    {"http://u@h:81/a/b/c.jpg?x", "../../../../d.jpg", "http://u@h:81/d.jpg"},
    {"http://u@h:81/a/b/c.jpg?x", "./d/./e/../f?q=../x", "http://u@h:81/a/b/d/f?q=../x"},
    {"http://u@h:81/a/b/c.jpg?x", ".", "http://u@h:81/a/b/"},
    {"http://u@h:81/a/b/c.jpg?x", "..", "http://u@h:81/a/"},
    {"http://u@h:81/a/b/c.jpg?x", "/x/../y.jpg", "http://u@h:81/y.jpg"},
    {"http://u@h:81/a/b/c.jpg?x", "/x/.", "http://u@h:81/x/"},
    {"http://u@h:81/a/b/c.jpg?x", "?q=2", "http://u@h:81/a/b/c.jpg?q=2"},
    {"http://u@h:81/a/../c.jpg?x", "?q", "http://u@h:81/a/../c.jpg?q"},
    {"http://u@h:81/a/b/c.jpg?x", "", "http://u@h:81/a/b/c.jpg?x"},
    {"http://u@h:81/a/b/c.jpg?x", "#top", "http://u@h:81/a/b/c.jpg?x"},
    {"http://u@h:81/a/b/c.jpg?x", "\\x\\y.jpg", "http://u@h:81/x/y.jpg"},
    {"http://u@h:81/a/b/c.jpg?x", "d.jpg?u=ftp://z", "http://u@h:81/a/b/d.jpg?u=ftp://z"},
    {"http://u@h:81/a/b/c.jpg?x", "//g/x.jpg", "http://g/x.jpg"},
    {"https://h/a", "//g", "https://g/"},
    {"http://u@h:81/a/b/c.jpg?x", "HTTPS://o:8443/x/./y", "HTTPS://o:8443/x/y"},
    {"http://h/a", "http://o/x.jpg", "http://o/x.jpg"},
    {"http://h?q=1", "x.jpg", "http://h/x.jpg"},
    {"http://h", "../../x", "http://h/x"},
    {"http://h/a", ".//x", "http://h//x"},
    // Nothing to go to.
    {"http://h/a", "mailto:cam@example.org", nullptr},
    {"http://h/a", "c:/x", nullptr},
    {"http://h/a", "http://a b/", nullptr},
    {"http://h/a", "//a b/", nullptr},
    // A base without "://" takes absolute addresses only.
    {"h/a", "x", nullptr},
    {"h/a", "?q", nullptr},
    {"h/a", "http://o/", "http://o/"},
};

TEST(Url, ResolveFollowsLocations) {
    for (const TResolveCase& c : kResolveCases) {
        const std::optional<TUrl> base = TUrl::Parse(c.Base);
        ASSERT_TRUE(base) << c.Base;
        const std::optional<TUrl> to = base->Resolve(c.Reference);
        if (!c.Want) {
            EXPECT_FALSE(to) << c.Base << " + " << c.Reference << " -> " << to->ToString();
            continue;
        }
        ASSERT_TRUE(to) << c.Base << " + " << c.Reference;
        EXPECT_EQ(to->ToString(), c.Want) << c.Base << " + " << c.Reference;
        EXPECT_EQ(TUrl::Parse(to->ToString()), to) << c.Base << " + " << c.Reference;
    }
}

TEST(Url, PasswordsAreHiddenWhereAddressesAreShown) {
    const char* cases[][2] = {
        {"http://user:secret@cam/snap.jpg", "http://user:***@cam/snap.jpg"},
        {"http://user:@cam/", "http://user:***@cam/"},
        {"http://user@cam/", "http://user@cam/"},
        {"http://cam/a@b:c", "http://cam/a@b:c"},
        {"http://u:p@w@cam:81/x?y=a:b@c", "http://u:***@cam:81/x?y=a:b@c"},
        {"http:\\\\u:p@cam\\x", "http:\\\\u:***@cam\\x"},
        {"u:p@cam/x", "u:***@cam/x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ocelis::UrlForDisplay(c[0]), c[1]) << c[0];
}

} // namespace
