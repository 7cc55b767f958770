#pragma once
// Loopback servers for the fetch tests: a real HTTP server (cpp-httplib) for everything a
// well-behaved server does, and a scripted peer for what none does (silence, broken connections,
// interim responses, bodies without length). The platform calls live in NetTestSupport.cpp.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kiboro::net::testing {

// A cpp-httplib server on 127.0.0.1 and a free port, serving on its own thread until destroyed.
// Add handlers through server() before the first request.
class LoopbackServer {
  public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return Server_; }
    int port() const { return Port_; }
    // "http://127.0.0.1:<port>" followed by target.
    std::string Url(std::string_view target) const;
    // Starts serving and returns once the server answers; call after adding the handlers.
    void Start();

  private:
    httplib::Server Server_;
    int Port_ = 0;
    std::thread Thread_;
};

// One step of what the scripted peer does on the connection it accepts.
struct PeerStep {
    enum class Kind { ReadRequest, Send, Pause, Trickle, Stream, WaitForClose, Close, Reset };
    Kind kind;
    std::string bytes;                // Send, Trickle
    std::chrono::milliseconds pause;  // Pause, Trickle
    std::size_t count;                // Stream
};
PeerStep ReadRequest();                          // read up to and including the empty line
PeerStep Send(std::string bytes);                // send these bytes
PeerStep Pause(std::chrono::milliseconds time);  // send nothing for this long
// Send the bytes one at a time, each after a pause, until all are sent or the client is gone.
PeerStep Trickle(std::string bytes, std::chrono::milliseconds every);
// Send count bytes as fast as the client takes them, until all are sent or the client is gone.
PeerStep Stream(std::size_t count);
PeerStep WaitForClose();  // read and drop everything until the client closes
PeerStep Close();         // close the connection in order
PeerStep Reset();         // break the connection (TCP reset)

// Listens on 127.0.0.1 and a free port, accepts one connection and plays the script on it; the
// connection is closed in order after the last step unless the script broke it.
class ScriptedPeer {
  public:
    explicit ScriptedPeer(std::vector<PeerStep> script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return Port_; }
    std::string Url(std::string_view target) const;

    // Whether ReadRequest has read the whole request; waits for it for at most timeout.
    bool WaitForRequest(std::chrono::milliseconds timeout);
    // Whether ReadRequest has read the whole request, at once.
    bool RequestRead();

    // Ends the peer (a connection never made is given up) and tells what happened on the wire.
    struct Record {
        bool connected = false;
        std::string request;   // the bytes ReadRequest read
        std::size_t sent = 0;  // the bytes handed to the connection before the client went
    };
    Record Finish();

  private:
    void Play();

    std::vector<PeerStep> Script_;
    int Listener_ = -1;
    int Port_ = 0;
    Record Record_;
    std::mutex Mutex_;
    std::condition_variable RequestRead_;
    bool HasRequest_ = false;
    std::thread Thread_;
};

// A loopback port on which nothing listens: connecting is refused.
int ClosedLoopbackPort();

// Sets an environment variable for the life of the object, restoring the old value afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string Name_;
    bool Had_ = false;
    std::string Old_;
};

}  // namespace kiboro::net::testing
