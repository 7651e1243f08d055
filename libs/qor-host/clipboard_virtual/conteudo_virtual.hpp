#pragma once
// One virtual file of a viewer's Ctrl+C, shared by the registry, the data
// object's slot and every reader. The host session advances its state as
// the file arrives; readers block on it until bytes are on disk.
//
// Transitions (the last call wins, nothing checks their order):
//   Aguardando -> Recebendo(parcial, disponivel) -> Completo(final, tamanho)
//   any -> Falhou(texto)   (request not sent, group replaced, reception failed)
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace qor::host {

struct Aguardando {
  friend bool operator==(const Aguardando&, const Aguardando&) = default;
};
struct Recebendo {
  std::filesystem::path caminho;
  std::uint64_t disponivel = 0;
  friend bool operator==(const Recebendo&, const Recebendo&) = default;
};
struct Completo {
  std::filesystem::path caminho;
  std::uint64_t tamanho = 0;
  friend bool operator==(const Completo&, const Completo&) = default;
};
struct Falhou {
  std::string texto;
  friend bool operator==(const Falhou&, const Falhou&) = default;
};
using EstadoDoConteudo = std::variant<Aguardando, Recebendo, Completo, Falhou>;

class ConteudoVirtual {
 public:
  static std::shared_ptr<ConteudoVirtual> novo() { return std::make_shared<ConteudoVirtual>(); }

  // Replaces the state and wakes every waiting reader, after unlocking.
  void definir_estado(EstadoDoConteudo estado);
  void recebendo(std::filesystem::path caminho, std::uint64_t disponivel) {
    definir_estado(Recebendo{std::move(caminho), disponivel});
  }
  void completo(std::filesystem::path caminho, std::uint64_t tamanho) {
    definir_estado(Completo{std::move(caminho), tamanho});
  }
  void falhou(std::string texto) { definir_estado(Falhou{std::move(texto)}); }
  EstadoDoConteudo estado() const;

 private:
  friend class LeitorVirtual;
  mutable std::mutex trava_;
  std::condition_variable mudou_;
  std::uint64_t mudancas_ = 0;  // tells a notified wait from a spurious one
  EstadoDoConteudo estado_ = Aguardando{};
};

}  // namespace qor::host
