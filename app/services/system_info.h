#pragma once

#include "app/services/catalog.h"

#include <QCoroTask>
#include <QString>

namespace quib {

// Where `detect` looks; tests point these at files and programs of their own.
struct SystemProbes {
    QString meminfoPath = QStringLiteral("/proc/meminfo");
    QString cpuinfoPath = QStringLiteral("/proc/cpuinfo");
    QString unameProgram = QStringLiteral("uname");
};

// The machine's memory, processor and architecture. Immutable.
struct SystemInfo {
    double memoryGb = 8.0;
    QString chip = unknownChip();
    bool isArm = true;

    // What `chip` says when the system names no processor.
    static QString unknownChip() { return QStringLiteral("tu ordenador"); }

    // Unreadable memory counts as 8 GiB and an empty processor name as "tu ordenador"; a `uname` that
    // cannot run throws QuibError.
    static QCoro::Task<SystemInfo> detect(SystemProbes probes = {});

    // The largest model whose file takes at most 35 % of the memory; "lite" when none does.
    ModelSpec recommend() const;
};

} // namespace quib
