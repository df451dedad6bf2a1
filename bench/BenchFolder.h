// Where a benchmark that writes databases keeps them: --folder=DIR, else $TMPDIR, else
// /var/tmp (never a tmpfs by default, where durability timing means nothing).
#pragma once

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/vfs.h>

#include <cstdio>
#include <string_view>

namespace vantel {

inline QString& benchFolder() {
    static QString folder;
    return folder;
}

// Takes --folder=DIR out of the arguments, makes the folder and records it. False when it
// cannot be made. Answers through `onTmpfs` whether it lies on a tmpfs (warned on stderr).
inline bool chooseBenchFolder(int& argc, char** argv, bool* onTmpfs = nullptr) {
    QString folder = qEnvironmentVariable("TMPDIR");
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.substr(0, 9) == "--folder=") {
            folder = QString::fromLocal8Bit(argument.substr(9).data());
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    if (folder.isEmpty()) folder = QStringLiteral("/var/tmp");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(folder));
        return false;
    }
    benchFolder() = QDir(folder).absolutePath();
    struct statfs fs{};
    constexpr long tmpfsMagic = 0x01021994;
    const bool tmpfs =
        statfs(QFile::encodeName(benchFolder()).constData(), &fs) == 0 && fs.f_type == tmpfsMagic;
    if (tmpfs)
        std::fprintf(stderr, "warning: %s is on tmpfs; durability timing there means nothing\n",
                     qPrintable(benchFolder()));
    benchmark::AddCustomContext("database_folder", benchFolder().toStdString());
    if (onTmpfs) *onTmpfs = tmpfs;
    return true;
}

}  // namespace vantel
