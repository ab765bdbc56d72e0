// The one way an error travels from the core to a front end: a sentence for the user.
#pragma once

#include <string>
#include <utility>

class Status {
 public:
  Status() = default;
  // detail: why, in the system's words ("Permission denied"); kept apart from the sentence so
  // that the dialog shows its own texts unchanged and the exporter can add the reason.
  static Status Error(std::string message, std::string detail = {}) {
    return Status(std::move(message), std::move(detail));
  }
  bool ok() const { return message_.empty(); }
  // The sentence to show the user; empty when ok.
  const std::string& message() const { return message_; }
  const std::string& detail() const { return detail_; }
  // The sentence followed by ": detail" when there is one.
  std::string Explained() const { return detail_.empty() ? message_ : message_ + ": " + detail_; }

 private:
  Status(std::string message, std::string detail)
      : message_(std::move(message)), detail_(std::move(detail)) {}
  std::string message_;
  std::string detail_;
};
