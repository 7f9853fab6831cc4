#include "host/analytics/testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace AnalyticsTest {
namespace {

constexpr int pollMs = 20;
// A client that goes quiet this long in the middle of a request is given up on.
constexpr int quietLimitMs = 5000;

std::string headerValue(const std::string& headers, const std::string& name)
{
    std::size_t lineStart = 0;
    while (lineStart < headers.size())
    {
        std::size_t lineEnd = headers.find("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = headers.size();
        const std::string line = headers.substr(lineStart, lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
        {
            std::size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ')
                ++valueStart;
            return line.substr(valueStart);
        }
        lineStart = lineEnd + 2;
    }
    return {};
}

void sendAll(int client, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size())
    {
        const ssize_t n = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = 0;
    socklen_t size = sizeof(where);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0)
    {
        ADD_FAILURE() << "no loopback socket to listen on";
        return;
    }
    boundPort = ntohs(where.sin_port);
    thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        ::close(listener);
}

std::string LoopbackHttpServer::address(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(boundPort) + path;
}

void LoopbackHttpServer::setHandler(Handler newHandler)
{
    const std::lock_guard lock(mutex);
    handler = std::move(newHandler);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const std::lock_guard lock(mutex);
    return received;
}

std::size_t LoopbackHttpServer::connections() const
{
    const std::lock_guard lock(mutex);
    return accepted;
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return received.size() >= count; });
}

bool LoopbackHttpServer::waitForConnections(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return accepted >= count; });
}

void LoopbackHttpServer::run()
{
    while (!stopping)
    {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, pollMs) <= 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        {
            const std::lock_guard lock(mutex);
            ++accepted;
        }
        changed.notify_all();
        serve(client);
        ::close(client);
    }
}

bool LoopbackHttpServer::receiveMore(int client, std::string& buffer)
{
    for (int waited = 0; !stopping && waited < quietLimitMs; waited += pollMs)
    {
        pollfd ready{client, POLLIN, 0};
        if (::poll(&ready, 1, pollMs) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(client, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

bool LoopbackHttpServer::readRequest(int client, Request& request)
{
    std::string buffer;
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!receiveMore(client, buffer))
            return false;

    const std::size_t requestLineEnd = buffer.find("\r\n");
    const std::string requestLine = buffer.substr(0, requestLineEnd);
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.headers = buffer.substr(requestLineEnd + 2, headerEnd + 2 - (requestLineEnd + 2));

    if (strcasecmp(headerValue(request.headers, "Expect").c_str(), "100-continue") == 0)
        sendAll(client, "HTTP/1.1 100 Continue\r\n\r\n");

    const std::size_t length = std::strtoul(headerValue(request.headers, "Content-Length").c_str(), nullptr, 10);
    request.body = buffer.substr(headerEnd + 4);
    while (request.body.size() < length)
        if (!receiveMore(client, request.body))
            return false;
    return true;
}

void LoopbackHttpServer::serve(int client)
{
    Request request;
    if (!readRequest(client, request))
        return;

    Handler answer;
    {
        const std::lock_guard lock(mutex);
        received.push_back(request);
        answer = handler;
    }
    changed.notify_all();

    const Reply reply = answer ? answer(request) : Reply{};
    if (reply.silent)
    {
        holdUntilClientLeaves(client);
        return;
    }
    std::string response =
        "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\nContent-Length: 0\r\nConnection: close\r\n";
    if (!reply.location.empty())
        response += "Location: " + reply.location + "\r\n";
    sendAll(client, response + "\r\n");
}

void LoopbackHttpServer::holdUntilClientLeaves(int client)
{
    while (!stopping)
    {
        pollfd ready{client, POLLIN, 0};
        if (::poll(&ready, 1, pollMs) <= 0)
            continue;
        char chunk[256];
        if (::recv(client, chunk, sizeof(chunk), 0) <= 0)
            return;
    }
}

} // namespace AnalyticsTest
