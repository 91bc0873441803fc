#pragma once

// Utilities of the tool that every layer above the line may use: the
// application information computed once at start-up, the two exceptions of
// the utility module and the comma-text splitting of stored lists.

#include "transport/un_exception.h"

#include <QString>
#include <QStringList>

// A command refused or failed for a reason the user must act on
// ("Command is not supported for this meter type." and the like).
class EQuillonActionException : public EQuillonException {
public:
    using EQuillonException::EQuillonException;
};

// A start-up step failed; the message is "App Error : " and the step's name.
class EHoltInternalError : public EQuillonException {
public:
    explicit EHoltInternalError(const QString &step);
    const QString &Step() const noexcept { return m_step; }

private:
    QString m_step;
};

// What the program knows about itself: names and versions from the build,
// folders from the platform. Folder items end with a "/".
struct TApplicationInfo {
    QString ExeFolder;
    QString ExeFileName;
    QString ProductName;
    QString InternalName;
    QString LegalNotice;
    QString FullVersion;   // "major.minor.release.build", the build at least two digits
    QString ShortVersion;  // "major.minor"
    QString ProgramFilesFolder;
    QString CommonDataFolder;
    QString UserDataFolder;
    QString DocumentsFolder;

    // Resolves every item from the build and the platform and creates the user
    // data folder when missing. Throws EHoltInternalError naming the step that
    // failed.
    static TApplicationInfo Compute();
};

// The application information of this process, computed on first use (the
// start-up computes it first, so a failure surfaces there) and kept until the
// end.
const TApplicationInfo &ApplicationInfo();

// Product name and short version straight from the build, for places that
// need them before (or without) the folders: the settings store location and
// the keyring service name.
// The file the session log is appended to when "AppendLogFile" is on: in the
// user's data folder.
QString SessionLogFilePath();
QString BuildProductName();
QString BuildShortVersion();

// Folders that may hold the program's data (meter pictures and descriptions,
// help, compiled translations, the demo scenario), searched in this order:
// beside the executable (a build run in place or a copied folder), then the
// data folder of an installation ("<prefix>/share/quillon3" for a program in
// "<prefix>/bin"). Each ends with a "/"; only folders that exist are listed.
QStringList DataFolders();

// Splits a stored list the way the tool always has: items are separated by
// commas, blanks and control characters; blanks around a comma are skipped; two
// commas in a row give an empty item; an item may be quoted with double quotes
// (a doubled quote inside stands for one). "19,  ,28" gives "19", "" and "28".
QStringList SplitCommaText(const QString &text);
