// The four plain exports the program has always linked against, over one
// process-wide server.
#define KVGPRS_BUILDING
#include "gateway/kvgprs.h"

#include "gateway/server.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

lv::gateway::Server& server()
{
    static lv::gateway::Server instance;
    return instance;
}

} // namespace

extern "C" {

bool KVGPRS_CALL kvstart(const char* ip, int port)
{
    return server().start(ip ? ip : "", port);
}

void KVGPRS_CALL kvlist(char* buffer)
{
    if (!buffer)
        return;
    const std::string all = server().list();
    // Whole identifiers only, and room for the terminating zero.
    std::size_t length = 0;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\n', start) + 1;
        if (end > KVGPRS_LIST_BUFFER - 1)
            break;
        length = end;
        start = end;
    }
    std::memcpy(buffer, all.data(), length);
    buffer[length] = '\0';
}

bool KVGPRS_CALL kvsend(const char* id, const unsigned char* bytes, int count)
{
    if (!id || count < 0 || (!bytes && count > 0))
        return false;
    return server().send(id, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count)));
}

int KVGPRS_CALL kvrecv(const char* id, unsigned char* buffer)
{
    if (!id || !buffer)
        return 0;
    return static_cast<int>(server().receive(id, buffer, KVGPRS_RECV_BUFFER));
}

void KVGPRS_CALL kvstop(void)
{
    server().stop();
}

int KVGPRS_CALL kvport(void)
{
    return server().port();
}

unsigned int KVGPRS_CALL kvconnection(const char* id)
{
    return id ? server().connection(id) : 0;
}

} // extern "C"
