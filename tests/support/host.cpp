#include "host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "orvel/orvel.h"

static void *hostLoad(void *ext, const char *name, uint32_t *size) {
  TestHost *h = static_cast<TestHost *>(ext);
  h->loaded.push_back(name);
  auto it = h->files.find(name);
  if (it == h->files.end()) return nullptr;
  const std::string &text = it->second;
  void *block = std::malloc(text.size() + 1);
  std::memcpy(block, text.data(), text.size());
  *size = static_cast<uint32_t>(text.size());
  h->openBlocks++;
  return block;
}

static void hostClose(void *ext, void *block) {
  TestHost *h = static_cast<TestHost *>(ext);
  h->closes++;
  h->openBlocks--;
  std::free(block);
}

static void hostError(void *ext, int32_t line, const char *message) {
  static_cast<TestHost *>(ext)->errors.push_back({line, message});
}

static void hostLiteral(void *ext, int32_t line, int32_t, const char *text) {
  static_cast<TestHost *>(ext)->literals.push_back({line, text});
}

TestHost::TestHost() {
  callbacks = {hostLoad, hostClose, hostError, hostLiteral};
  ExtData = this;
}

TestHost::~TestHost() {
  callbacks = {nullptr, nullptr, nullptr, nullptr};
  ExtData = nullptr;
}

static void takeImage(TestHost &h, unsigned char *data) {
  h.ok = data != nullptr;
  h.image.assign(data, data ? data + h.size : data);
  std::free(data);
}

void TestHost::compile(const std::string &source, const std::string &name) {
  errors.clear();
  literals.clear();
  size = 12345;
  testing::internal::CaptureStdout();
  unsigned char *data = CompileBuffer(
      reinterpret_cast<const unsigned char *>(source.data()), name.c_str(),
      static_cast<int32_t>(source.size()), &size);
  output = testing::internal::GetCapturedStdout();
  takeImage(*this, data);
}

void TestHost::compileFile(const std::string &name) {
  errors.clear();
  literals.clear();
  size = 12345;
  testing::internal::CaptureStdout();
  unsigned char *data = CompileFile(name.c_str(), &size);
  output = testing::internal::GetCapturedStdout();
  takeImage(*this, data);
}

static void predeclare(OrvelName *&list, const std::string &name,
                       int32_t value) {
  OrvelName *entry = static_cast<OrvelName *>(std::malloc(sizeof *entry));
  entry->name = static_cast<char *>(std::malloc(name.size() + 1));
  std::memcpy(entry->name, name.c_str(), name.size() + 1);
  entry->value = value;
  entry->next = nullptr;
  OrvelName **tail = &list;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
}

void TestHost::predeclareVar(const std::string &name, int32_t value) {
  predeclare(ExternalVars, name, value);
}

void TestHost::predeclareFunc(const std::string &name, int32_t value) {
  predeclare(ExternalFuncs, name, value);
}

uint32_t dwordAt(const std::vector<unsigned char> &image, size_t at) {
  return static_cast<uint32_t>(image.at(at)) |
         static_cast<uint32_t>(image.at(at + 1)) << 8 |
         static_cast<uint32_t>(image.at(at + 2)) << 16 |
         static_cast<uint32_t>(image.at(at + 3)) << 24;
}
