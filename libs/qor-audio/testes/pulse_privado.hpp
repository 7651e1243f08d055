#pragma once
// A private PulseAudio daemon for tests, with one null sink as its default
// sink: its own 0700 runtime folder (XDG_RUNTIME_DIR and HOME), its own
// socket, anonymous clients, no autospawn, no D-Bus and no real-time
// scheduling, so it runs as root in CI beside any number of others. Ready
// once it says its start-up is complete and its socket accepts a
// connection; dropping it ends the daemon and removes the folder.
//
// Any library's tests may use it: add this folder's .cpp files to the test
// executable.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qor-audio/testes/processo.hpp"
#include "qor-audio/testes/tom.hpp"

namespace qor::audio::testes {

struct OpcoesDoSink {
  std::uint32_t taxa = 48000;
  std::uint16_t canais = 2;
  std::string formato = "float32le";  // PulseAudio's name
};

class PulsePrivado {
 public:
  static std::expected<std::unique_ptr<PulsePrivado>, std::string> iniciar(OpcoesDoSink sink = {});
  ~PulsePrivado();

  // The address for our layer and for PulseAudio's tools ("unix:…").
  const std::string& servidor() const { return servidor_; }
  const std::filesystem::path& pasta() const { return pasta_; }
  // The environment for a PulseAudio tool aimed at this daemon.
  std::vector<std::string> ambiente() const;
  // What the daemon logged so far (for a failure's message).
  std::string registro() const;

  // Plays raw signed 16-bit stereo at `taxa` into the sink, once (pacat).
  std::expected<Processo, std::string> tocar(const std::vector<std::int16_t>& amostras, std::uint32_t taxa) const;
  // Records the sink's monitor as signed 16-bit stereo at `taxa` (parec).
  std::expected<class Gravacao, std::string> gravar_monitor(std::uint32_t taxa) const;

  static constexpr const char* kSink = "qor";
  static constexpr const char* kMonitor = "qor.monitor";

 private:
  PulsePrivado() = default;
  void drenar();

  std::filesystem::path pasta_;
  std::string servidor_;
  std::optional<Processo> daemon_;
  std::thread dreno_;
  mutable std::mutex mutex_;
  std::condition_variable mudou_;
  std::string registro_;
  bool pronto_ = false;
  bool terminou_ = false;
};

// A recorder's output as samples.
class Gravacao {
 public:
  explicit Gravacao(Processo p) : p_(std::move(p)) {}
  // What arrived (waiting until something did, or the deadline).
  std::vector<std::int16_t> ler(std::chrono::steady_clock::time_point prazo);

 private:
  Processo p_;
  std::vector<std::byte> resto_;
};

}  // namespace qor::audio::testes
