#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AnalyticsTest {

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests that must never
// reach the network: it records every request and answers each with what its handler
// says (200 by default), one connection at a time, closing each after the answer.
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string method;
        std::string target;  // the path and query, as sent
        std::string headers; // the header lines, as sent
        std::string body;
    };

    struct Reply
    {
        int status = 200;
        std::string location; // sent as a Location header when not empty
        bool silent = false;  // answer nothing and hold the connection until the client leaves

        /** An answer with only a status line. */
        static Reply withStatus(int status) { return {status, {}, false}; }

        /** A redirect to location. */
        static Reply redirectTo(int status, std::string location) { return {status, std::move(location), false}; }

        /** No answer at all. */
        static Reply silence() { return {0, {}, true}; }
    };

    using Handler = std::function<Reply(const Request&)>;

    /** Listens at once; fails the calling test when no socket can be bound. */
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    /** The port it listens on. */
    int port() const noexcept { return boundPort; }

    /** "http://127.0.0.1:<port>" followed by path. */
    std::string address(const std::string& path = "/capture/") const;

    /** Replaces how later requests are answered. */
    void setHandler(Handler handler);

    /** Every request received so far, in order. */
    std::vector<Request> requests() const;

    /** Connections accepted so far (a silent reply's connection counts before it is answered). */
    std::size_t connections() const;

    /** Waits until at least count requests arrived; false when limit passed first. */
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    /** Waits until at least count connections were accepted; false when limit passed first. */
    bool waitForConnections(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

private:
    void run();
    void serve(int client);
    bool readRequest(int client, Request& request);
    bool receiveMore(int client, std::string& buffer);
    void holdUntilClientLeaves(int client);

    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Request> received;
    std::size_t accepted = 0;
    Handler handler;
    std::thread thread;
};

} // namespace AnalyticsTest
