// The one way an error travels from the core to a front end: a sentence for the user.
#pragma once

#include <string>
#include <utility>

class Status {
 public:
  Status() = default;
  static Status Error(std::string message) { return Status(std::move(message)); }
  bool ok() const { return message_.empty(); }
  // The sentence to show the user; empty when ok.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::string message_;
};
