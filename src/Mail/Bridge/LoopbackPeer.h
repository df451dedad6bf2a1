// Who owns the other end of a loopback TCP connection: the kernel lists every socket of
// this network namespace with its owner's uid in /proc/net/tcp and /proc/net/tcp6, so the
// peer's socket is the one whose local end is our remote end and whose remote end is ours.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace vantel {

struct LoopbackPeer {
    // A socket's end: its address in network byte order (4 bytes IPv4, 16 bytes IPv6)
    // and its port.
    struct End {
        QByteArray address;
        quint16 port = 0;
    };

    // The uid owning the socket whose local end is `peer` and remote end is `local`, from
    // the kernel's tables; none when it is not found (gone already, or not on this host).
    static std::optional<uint> owner(const End& peer, const End& local);
    // The same look-up in one table's text; `six` for the tcp6 table, where IPv4 ends
    // appear as IPv4-mapped addresses.
    static std::optional<uint> ownerIn(QByteArrayView table, bool six, const End& peer, const End& local);
};

}  // namespace vantel
