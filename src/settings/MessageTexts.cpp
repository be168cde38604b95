#include "settings/MessageTexts.h"

#include "settings/Translator.h"

namespace {

struct TBuiltIn {
    const char* Name;
    std::string* Variable;
    const char* Text;
};

// Table order is the registration order.
const TBuiltIn kTexts[] = {
    {"EmptyCat", &EmptyCat, "Empty Category"},
    {"TimeLeft", &TimeLeft, "%d seconds"},
    {"TimeLeftOne", &TimeLeftOne, "1 second"},
    {"TestingRefresh", &TestingRefresh, "Checking..."},
    {"RefreshTitle", &RefreshTitle, "Refresh"},
    {"RefreshCaption", &RefreshCaption, "Enter value for refresh interval, in seconds"},
    {"NoWindow", &NoWindow, "No Window"},
    {"AviGenerated", &AviGenerated, "AVI Generation Complete"},
    {"StartText", &StartText, "Right click on this icon and select a webcam you want to watch."},
    {"StartTitle", &StartTitle, "First Launch of "},
    {"Refreshing", &Refreshing, "Refreshing "},
    {"NewCat", &NewCat, "New Category"},
    {"NewCam", &NewCam, "New Webcam"},
    {"ImportedCat", &ImportedCat, "Imported"},
    {"CamHint", &CamHint,
     "Name: %name%\r\nUrl: %url%\r\nEmail: %email%\r\nHomepage: %home%\r\nLast Updated: %date%"},
    {"Unknow", &Unknow, "Unknown"},
    {"OnlineText", &OnlineText, " (online)"},
    {"TestRunning", &TestRunning, "Testing..."},
    {"TestNotHttp", &TestNotHttp, "Only http:// and https:// addresses can be fetched."},
    {"TestNoName", &TestNoName, "The name %1 cannot be resolved."},
    {"TestRefused", &TestRefused, "The server refused the connection or cannot be reached."},
    {"TestTimeOut", &TestTimeOut, "No answer within %1 seconds."},
    {"TestStatus", &TestStatus, "The server answered with an error: %1"},
    {"TestRedirect", &TestRedirect, "Redirected to %1"},
    {"TestNotJpeg", &TestNotJpeg, "The answer is not a JPEG picture (type %1, %2 bytes)."},
    {"TestFailed", &TestFailed, "The answer could not be read: %1"},
    {"TestJpeg", &TestJpeg,
     "JPEG picture, %1 x %2 pixels\r\nContent-Length: %3\r\nLast-Modified: %4"},
    {"TestNone", &TestNone, "none"},
    {"TestHeadBoth", &TestHeadBoth,
     "HEAD gives Last-Modified and Content-Length: every new picture is seen."},
    {"TestHeadLength", &TestHeadLength,
     "HEAD gives only Content-Length: a new picture is seen when its size changes."},
    {"TestHeadDate", &TestHeadDate, "HEAD gives only Last-Modified: every new picture is seen."},
    {"TestHeadNone", &TestHeadNone,
     "This server gives no date or length: Ocelis downloads the picture every %1 seconds and keeps "
     "only changed pictures."},
    {"TestHeadFailed", &TestHeadFailed,
     "This server does not answer HEAD: Ocelis downloads the picture every %1 seconds and keeps "
     "only changed pictures."},
    {"TestAuth", &TestAuth, "Signed in with %1."},
    {"TestAuthPlain", &TestAuthPlain, "Signed in with %1, sent unencrypted."},
    {"TestAuthNeeded", &TestAuthNeeded,
     "The server needs a user name and password: write them into the address "
     "(http://user:password@host/...)."},
    {"TestAuthRefused", &TestAuthRefused, "The user name or password was refused."},
};

// The webcam health texts: a component of their own, so the first table stays as it was.
const TBuiltIn kHealthTexts[] = {
    {"HealthNoName", &HealthNoName, "name not found"},
    {"HealthRefused", &HealthRefused, "connection refused"},
    {"HealthUnreachable", &HealthUnreachable, "server unreachable"},
    {"HealthTimeOut", &HealthTimeOut, "no answer (time-out)"},
    {"HealthTls", &HealthTls, "secure connection failed: %1"},
    {"HealthStatus", &HealthStatus, "HTTP %1"},
    {"HealthRedirect", &HealthRedirect, "redirected to %1"},
    {"HealthClosed", &HealthClosed, "connection closed before the picture ended"},
    {"HealthTooLarge", &HealthTooLarge, "answer too large"},
    {"HealthAuthNeeded", &HealthAuthNeeded, "needs a user name and password"},
    {"HealthAuthRefused", &HealthAuthRefused, "user name or password refused"},
    {"HealthCannotConnect", &HealthCannotConnect,
     "Cannot connect to %1: %2. Trying again every %3 s."},
    {"HealthNoPicture", &HealthNoPicture, "No picture from %1: %2. Trying again every %3 s."},
    {"HealthOfflineSince", &HealthOfflineSince, "offline since %1: %2"},
    {"HealthLastPicture", &HealthLastPicture, "last new picture %1 (%2 min ago)"},
    {"NotifyOffline", &NotifyOffline, "%1 is offline: %2. Last picture %3."},
    {"NotifyOfflineNever", &NotifyOfflineNever, "%1 is offline: %2."},
    {"NotifyStale", &NotifyStale, "%1 shows no new picture since %2."},
    {"NotifyBack", &NotifyBack, "%1 is back."},
    {"NotifyManyOffline", &NotifyManyOffline, "%1 webcams are offline."},
    {"NotifyManyStale", &NotifyManyStale, "%1 webcams show no new picture."},
    {"NotifyManyBack", &NotifyManyBack, "%1 webcams are back."},
    {"TrayTipViewers", &TrayTipViewers, "%1 viewers, %2 offline"},
    {"OptionsUnreadable", &OptionsUnreadable,
     "Options.xml could not be read (%1). It was kept as %2; Ocelis started with an empty "
     "catalogue."},
};

// Texts added after the first tables, in the main window's Variables.
const TBuiltIn kLaterTexts[] = {
    {"TestStream", &TestStream, "MJPEG stream, %1\u00d7%2, about %3 pictures a second"},
    {"ArchiveReading", &ArchiveReading, "Reading the folder..."},
    {"ArchiveUnreadable", &ArchiveUnreadable, "The folder cannot be read: %1"},
    {"ArchiveNoMatch", &ArchiveNoMatch, "No picture matches (%1 in the folder)."},
    {"ArchiveOneMatch", &ArchiveOneMatch, "1 picture matches: %1"},
    {"ArchiveMatches", &ArchiveMatches, "%1 pictures match, from %2 to %3"},
    {"Mp4Generated", &Mp4Generated, "MP4 Generation Complete"},
    {"Mp4Filter", &Mp4Filter, "MP4 video (*.mp4)"},
    {"SkippedFiles", &SkippedFiles, "%1 of %2 files were skipped: %3."},
    {"SkippedFile", &SkippedFile, "%1 of %2 files was skipped: %3."},
    {"SkipUnreadable", &SkipUnreadable, "could not be read"},
    {"SkipNotJpeg", &SkipNotJpeg, "not a JPEG picture"},
    {"SkipDamaged", &SkipDamaged, "damaged JPEG picture"},
    {"AviTooLarge", &AviTooLarge,
     "The pictures are too large for an AVI file (%1 \u00d7 %2 pixels). MP4 takes them."},
    {"Mp4Failed", &Mp4Failed, "The MP4 file could not be written: %1"},
};

} // namespace

std::string EmptyCat = "Empty Category";
std::string TimeLeft = "%d seconds";
std::string TimeLeftOne = "1 second";
std::string TestingRefresh = "Checking...";
std::string RefreshTitle = "Refresh";
std::string RefreshCaption = "Enter value for refresh interval, in seconds";
std::string NoWindow = "No Window";
std::string AviGenerated = "AVI Generation Complete";
std::string StartText = "Right click on this icon and select a webcam you want to watch.";
std::string StartTitle = "First Launch of ";
std::string Refreshing = "Refreshing ";
std::string NewCat = "New Category";
std::string NewCam = "New Webcam";
std::string ImportedCat = "Imported";
std::string CamHint =
    "Name: %name%\r\nUrl: %url%\r\nEmail: %email%\r\nHomepage: %home%\r\nLast Updated: %date%";
std::string Unknow = "Unknown";
std::string OnlineText = " (online)";
std::string TestRunning = "Testing...";
std::string TestNotHttp = "Only http:// and https:// addresses can be fetched.";
std::string TestNoName = "The name %1 cannot be resolved.";
std::string TestRefused = "The server refused the connection or cannot be reached.";
std::string TestTimeOut = "No answer within %1 seconds.";
std::string TestStatus = "The server answered with an error: %1";
std::string TestRedirect = "Redirected to %1";
std::string TestNotJpeg = "The answer is not a JPEG picture (type %1, %2 bytes).";
std::string TestFailed = "The answer could not be read: %1";
std::string TestJpeg = "JPEG picture, %1 x %2 pixels\r\nContent-Length: %3\r\nLast-Modified: %4";
std::string TestNone = "none";
std::string TestHeadBoth =
    "HEAD gives Last-Modified and Content-Length: every new picture is seen.";
std::string TestHeadLength =
    "HEAD gives only Content-Length: a new picture is seen when its size changes.";
std::string TestHeadDate = "HEAD gives only Last-Modified: every new picture is seen.";
std::string TestHeadNone = "This server gives no date or length: Ocelis downloads the picture "
                           "every %1 seconds and keeps only changed pictures.";
std::string TestHeadFailed = "This server does not answer HEAD: Ocelis downloads the picture every "
                             "%1 seconds and keeps only changed pictures.";
std::string TestAuth = "Signed in with %1.";
std::string TestAuthPlain = "Signed in with %1, sent unencrypted.";
std::string TestAuthNeeded = "The server needs a user name and password: write them into the "
                             "address (http://user:password@host/...).";
std::string TestAuthRefused = "The user name or password was refused.";
std::string HealthNoName = "name not found";
std::string HealthRefused = "connection refused";
std::string HealthUnreachable = "server unreachable";
std::string HealthTimeOut = "no answer (time-out)";
std::string HealthTls = "secure connection failed: %1";
std::string HealthStatus = "HTTP %1";
std::string HealthRedirect = "redirected to %1";
std::string HealthClosed = "connection closed before the picture ended";
std::string HealthTooLarge = "answer too large";
std::string HealthAuthNeeded = "needs a user name and password";
std::string HealthAuthRefused = "user name or password refused";
std::string HealthCannotConnect = "Cannot connect to %1: %2. Trying again every %3 s.";
std::string HealthNoPicture = "No picture from %1: %2. Trying again every %3 s.";
std::string HealthOfflineSince = "offline since %1: %2";
std::string HealthLastPicture = "last new picture %1 (%2 min ago)";
std::string NotifyOffline = "%1 is offline: %2. Last picture %3.";
std::string NotifyOfflineNever = "%1 is offline: %2.";
std::string NotifyStale = "%1 shows no new picture since %2.";
std::string NotifyBack = "%1 is back.";
std::string NotifyManyOffline = "%1 webcams are offline.";
std::string NotifyManyStale = "%1 webcams show no new picture.";
std::string NotifyManyBack = "%1 webcams are back.";
std::string TrayTipViewers = "%1 viewers, %2 offline";
std::string OptionsUnreadable = "Options.xml could not be read (%1). It was kept as %2; Ocelis "
                                "started with an empty catalogue.";
std::string TestStream = "MJPEG stream, %1\u00d7%2, about %3 pictures a second";
std::string ArchiveReading = "Reading the folder...";
std::string ArchiveUnreadable = "The folder cannot be read: %1";
std::string ArchiveNoMatch = "No picture matches (%1 in the folder).";
std::string ArchiveOneMatch = "1 picture matches: %1";
std::string ArchiveMatches = "%1 pictures match, from %2 to %3";
std::string Mp4Generated = "MP4 Generation Complete";
std::string Mp4Filter = "MP4 video (*.mp4)";
std::string SkippedFiles = "%1 of %2 files were skipped: %3.";
std::string SkippedFile = "%1 of %2 files was skipped: %3.";
std::string SkipUnreadable = "could not be read";
std::string SkipNotJpeg = "not a JPEG picture";
std::string SkipDamaged = "damaged JPEG picture";
std::string AviTooLarge =
    "The pictures are too large for an AVI file (%1 \u00d7 %2 pixels). MP4 takes them.";
std::string Mp4Failed = "The MP4 file could not be written: %1";

namespace ocelis {

void RegisterMessageTexts(TOcTranslatorStrings& variables) {
    for (const TBuiltIn& t : kTexts)
        variables.AddVariable(t.Name, t.Variable);
}

void RegisterHealthTexts(TOcTranslatorStrings& variables) {
    for (const TBuiltIn& t : kHealthTexts)
        variables.AddVariable(t.Name, t.Variable);
}

void RegisterLaterMessageTexts(TOcTranslatorStrings& variables) {
    for (const TBuiltIn& t : kLaterTexts)
        variables.AddVariable(t.Name, t.Variable);
}

void ResetMessageTexts() {
    for (const TBuiltIn& t : kTexts)
        *t.Variable = t.Text;
    for (const TBuiltIn& t : kHealthTexts)
        *t.Variable = t.Text;
    for (const TBuiltIn& t : kLaterTexts)
        *t.Variable = t.Text;
}

} // namespace ocelis
