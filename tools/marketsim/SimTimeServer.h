#pragma once
// The simulator's time server: answers SNTP requests (RFC 4330) on a UDP port of 127.0.0.1 as a
// stratum 1 server would, its clock a settable offset ahead of this machine's, so that the clock
// measurement is tested against a known offset and never asks the outside world.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace kiboro::marketsim {

class SimTimeServer {
  public:
    SimTimeServer() = default;
    ~SimTimeServer();  // stops the server
    SimTimeServer(const SimTimeServer&) = delete;
    SimTimeServer& operator=(const SimTimeServer&) = delete;

    // Binds a free UDP port of 127.0.0.1 and answers on a thread of its own. Returns an empty text on
    // success, otherwise why it could not start. One Start per object.
    std::string Start();
    // Stops answering and closes the port. Safe to call more than once.
    void Stop();

    int Port() const { return Port_; }
    // Seconds the server's clock is ahead of this machine's (negative: behind), from the next answer on.
    void SetClockOffset(double seconds);
    // The server's clock: this machine's plus the offset. The marketplace's pages go by it too.
    std::chrono::system_clock::time_point Now() const;

  private:
    void Serve();

    int Socket_ = -1;
    int Wake_[2] = {-1, -1};  // a pipe whose reading end wakes the serving thread to stop
    int Port_ = 0;
    std::atomic<std::int64_t> OffsetNs_{0};
    std::thread Thread_;
};

}  // namespace kiboro::marketsim
