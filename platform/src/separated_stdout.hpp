// What a standard output separation is on every system: the report's stream, a thread that
// drains the pipe standard output was turned into, and the order in which it all ends. Each
// system supplies only its pipe (`Pipe`):
//   long read(char* buffer, std::size_t size, bool stopping)
//       bytes read; 0 when none came, after waiting a little unless `stopping`; -1 once the pipe
//       has ended
//   void give_back()  standard output is the report's descriptor again
//   void close()      the pipe's read end is closed; called once, after the last read
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "platform/stdio_divert.hpp"
#include "platform/stdout_separation.hpp"

namespace platform {

template <class Pipe>
class SeparatedStdout final : public StdoutSeparation {
  public:
    SeparatedStdout(std::FILE* report, Pipe pipe) : report_(report), pipe_(std::move(pipe)) {
        reader_ = std::thread([this] { drain(); });
    }
    ~SeparatedStdout() override {
        finish();
        if (report_ != nullptr) {
            std::fclose(report_);
        }
    }
    SeparatedStdout(const SeparatedStdout&) = delete;
    SeparatedStdout& operator=(const SeparatedStdout&) = delete;

    std::FILE* report_stream() override { return report_; }

    std::string finish() override {
        if (finished_) {
            return {};
        }
        finished_ = true;
        std::fflush(console_stdout());
        std::fflush(report_);
        // The pipe's write end closes with standard output's, and the reader takes what is left
        // without waiting for other holders of that end.
        pipe_.give_back();
        stop_ = true;
        reader_.join();
        pipe_.close();
        return std::move(collected_);
    }

  private:
    void drain() {
        char buffer[4096];
        for (;;) {
            const bool stopping = stop_;
            const long got = pipe_.read(buffer, sizeof buffer, stopping);
            if (got > 0) {
                collected_.append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 || stopping) {
                return;
            }
        }
    }

    std::FILE* report_;
    Pipe pipe_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    bool finished_ = false;
    std::string collected_;
};

}  // namespace platform
