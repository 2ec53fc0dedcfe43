/*
 * Gives the local host name cut to 64 characters, and the first IPv4 address a lookup of that name
 * returns, or empty text when there is none.
 */
#include "platform/host.h"

#include <QHostAddress>
#include <QHostInfo>

namespace lv::platform {

std::string hostName()
{
    return QHostInfo::localHostName().left(64).toStdString();
}

std::string firstIPv4Address()
{
    const QString name = QString::fromStdString(hostName());
    if (name.isEmpty())
        return {};
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString().toStdString();
    }
    return {};
}

} // namespace lv::platform
