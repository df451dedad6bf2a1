// The login item as an XDG autostart entry: "$XDG_CONFIG_HOME/autostart/<id>.desktop"
// that starts Vantel. Present and not hidden means enabled.
#pragma once

#include "App/Shell/LoginItemControlling.h"

#include <QString>
#include <QStringList>

namespace vantel {

class SystemLoginItem final : public LoginItemControlling {
public:
    // `configHome` and `executable` default to $XDG_CONFIG_HOME (else ~/.config) and
    // startExecutable() for this process's executable.
    explicit SystemLoginItem(QString configHome = QString(), QString executable = QString());

    Status status() const override;
    void setEnabled(bool enabled) override;  // throws FileError

    QString entryPath() const;
    // The Exec value for a path, quoted as desktop entries require.
    static QString execLine(const QString& executable);
    // The TryExec value for a path: a session skips the entry once that program is gone
    // (the package purged), instead of failing to start it at every login.
    static QString tryExecValue(const QString& executable);
    // What the entry starts: the installed `vantel` on `searchPaths` (default $PATH) when
    // there is one, so the entry outlives a build folder; else `running`, made absolute.
    static QString startExecutable(const QString& running, const QStringList& searchPaths = {});

private:
    QString configHome_;
    QString executable_;
};

}  // namespace vantel
