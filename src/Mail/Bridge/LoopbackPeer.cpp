#include "Mail/Bridge/LoopbackPeer.h"

#include <QFile>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

namespace vantel {

namespace {

// A table's address column prints each 32-bit word of the address as the host reads it.
QByteArray column(const LoopbackPeer::End& end, bool six) {
    QByteArray address = end.address;
    if (six && address.size() == 4) address = QByteArray(10, '\0') + QByteArray(2, '\xff') + address;
    if (address.size() != (six ? 16 : 4)) return {};
    QByteArray text;
    for (qsizetype at = 0; at < address.size(); at += 4) {
        quint32 word = 0;
        std::memcpy(&word, address.constData() + at, 4);
        text += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
    }
    return text + ':' + QByteArray::number(end.port, 16).toUpper().rightJustified(4, '0');
}

// The kernel's socket diagnostics, asked for the one socket of the four-tuple: no walk of
// every socket, which /proc/net/tcp is (its TIME_WAIT rows grow with every post answered).
std::optional<uint> askKernel(const LoopbackPeer::End& peer, const LoopbackPeer::End& local) {
    const bool six = peer.address.size() == 16;
    if (peer.address.size() != local.address.size() || (!six && peer.address.size() != 4))
        return std::nullopt;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = six ? AF_INET6 : AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(peer.port);
    message.request.id.idiag_dport = htons(local.port);
    std::memcpy(message.request.id.idiag_src, peer.address.constData(), std::size_t(peer.address.size()));
    std::memcpy(message.request.id.idiag_dst, local.address.constData(), std::size_t(local.address.size()));
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) != ssize_t(sizeof message))
        return std::nullopt;

    alignas(nlmsghdr) char reply[8192];
    const ssize_t length = ::recv(fd, reply, sizeof reply, 0);
    if (length < ssize_t(NLMSG_LENGTH(sizeof(inet_diag_msg)))) return std::nullopt;
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    if (!NLMSG_OK(header, std::size_t(length)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    // When the peer's socket is gone the kernel may answer with a listening socket on the
    // peer's port instead; only the socket of these very four ends counts. A closed socket
    // in TIME_WAIT or FIN_WAIT2 has no inode and is reported as root's whoever had it.
    const inet_diag_sockid& id = found->id;
    if (id.idiag_sport != message.request.id.idiag_sport ||
        id.idiag_dport != message.request.id.idiag_dport ||
        std::memcmp(id.idiag_src, message.request.id.idiag_src, sizeof id.idiag_src) != 0 ||
        std::memcmp(id.idiag_dst, message.request.id.idiag_dst, sizeof id.idiag_dst) != 0 ||
        found->idiag_inode == 0)
        return std::nullopt;
    return uint(found->idiag_uid);
}

}  // namespace

std::optional<uint> LoopbackPeer::ownerIn(QByteArrayView table, bool six, const End& peer, const End& local) {
    const QByteArray peerColumn = column(peer, six);
    const QByteArray localColumn = column(local, six);
    if (peerColumn.isEmpty() || localColumn.isEmpty()) return std::nullopt;
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
    const QByteArray ends = ' ' + peerColumn + ' ' + localColumn + ' ';
    for (qsizetype at = table.indexOf(ends); at >= 0; at = table.indexOf(ends, at + 1)) {
        const qsizetype end = table.indexOf('\n', at);
        const QList<QByteArray> fields =
            table.sliced(at, (end < 0 ? table.size() : end) - at).toByteArray().simplified().split(' ');
        // A closed socket (TIME_WAIT, or FIN_WAIT2 once its owner let go) has no inode and
        // is listed as root's whoever had it.
        if (fields.size() < 9 || fields[2] == "06" || fields[8] == "0") continue;
        bool ok = false;
        const uint uid = fields[6].toUInt(&ok);
        if (ok) return uid;
    }
    return std::nullopt;
}

std::optional<uint> LoopbackPeer::owner(const End& peer, const End& local) {
    if (auto asked = askKernel(peer, local)) return asked;
    for (const bool six : {false, true}) {
        QFile file(six ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // /proc files have no size: read to the end.
        if (auto found = ownerIn(file.readAll(), six, peer, local)) return found;
    }
    return std::nullopt;
}

}  // namespace vantel
