#pragma once
// An in-memory clipboard for tests: what another program would have put
// there, a sequence number that moves on every write, counters of reads, and
// an error to inject into the next calls.
#include <mutex>

#include "qor-session/clipboard/area.hpp"

namespace qor::session {

class AreaFalsa : public Area {
 public:
  struct Estado {
    std::optional<std::string> texto;
    std::optional<std::vector<std::filesystem::path>> caminhos;
    std::optional<std::uint32_t> sequencia = 1;
    std::optional<ClipboardError> falha_ao_ler_caminhos;
    std::optional<ClipboardError> falha_ao_escrever;
    int leituras = 0;  // of the text or the file list
    int escritas = 0;
  };

  // Another program puts a text or files there.
  void copiar_texto(std::string t) {
    std::scoped_lock l(m_);
    e_.texto = std::move(t);
    e_.caminhos.reset();
    avancar();
  }
  void copiar_caminhos(std::vector<std::filesystem::path> c, std::optional<std::string> t = std::nullopt) {
    std::scoped_lock l(m_);
    e_.caminhos = std::move(c);
    e_.texto = std::move(t);
    avancar();
  }
  template <class F>
  void mudar(F&& f) {
    std::scoped_lock l(m_);
    f(e_);
  }
  Estado estado() const {
    std::scoped_lock l(m_);
    return e_;
  }

  std::optional<std::uint32_t> sequencia() override {
    std::scoped_lock l(m_);
    return e_.sequencia;
  }
  std::expected<void, ClipboardError> disponivel() override { return {}; }
  std::expected<bool, ClipboardError> tem_arquivos() override {
    std::scoped_lock l(m_);
    return e_.caminhos.has_value();
  }
  std::expected<std::vector<std::filesystem::path>, ClipboardError> ler_caminhos() override {
    std::scoped_lock l(m_);
    ++e_.leituras;
    if (e_.falha_ao_ler_caminhos) return std::unexpected(*e_.falha_ao_ler_caminhos);
    return e_.caminhos.value_or(std::vector<std::filesystem::path>{});
  }
  std::expected<std::optional<std::string>, ClipboardError> ler_texto() override {
    std::scoped_lock l(m_);
    ++e_.leituras;
    return e_.texto;
  }
  std::expected<void, ClipboardError> escrever_texto(const std::string& texto) override {
    std::scoped_lock l(m_);
    if (e_.falha_ao_escrever) return std::unexpected(*e_.falha_ao_escrever);
    ++e_.escritas;
    e_.texto = texto;
    e_.caminhos.reset();
    avancar();
    return {};
  }
  std::expected<void, ClipboardError> escrever_caminhos(const std::vector<std::filesystem::path>& caminhos) override {
    std::scoped_lock l(m_);
    if (e_.falha_ao_escrever) return std::unexpected(*e_.falha_ao_escrever);
    ++e_.escritas;
    e_.caminhos = caminhos;
    e_.texto.reset();
    avancar();
    return {};
  }

 private:
  void avancar() {
    if (!e_.sequencia) return;
    ++*e_.sequencia;
    if (*e_.sequencia == 0) ++*e_.sequencia;
  }
  mutable std::mutex m_;
  Estado e_;
};

}  // namespace qor::session
