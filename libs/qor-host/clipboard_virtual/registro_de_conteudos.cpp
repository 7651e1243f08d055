/*
 * Keeps the contents in an ordered map behind one mutex and moves each through its states as
 * transfer reports come in. Copies of the registry share that map through a shared pointer, which
 * is why const methods can change it. Replacing a group collects the old groups first and then
 * removes them one by one.
 */
#include "qor-host/clipboard_virtual/registro_de_conteudos.hpp"

#include <vector>

namespace qor::host {

ConteudoObtido RegistroDeConteudos::obter_ou_criar(std::uint64_t grupo, std::uint32_t indice) const {
  std::lock_guard trava(estado_->trava);
  // The new entry starts as a null pointer and is filled under the same lock, so no other caller
  // finds it empty.
  auto [it, inserido] = estado_->conteudos.try_emplace(Chave{grupo, indice});
  if (inserido) it->second = ConteudoVirtual::novo();
  return {it->second, inserido};
}

std::shared_ptr<ConteudoVirtual> RegistroDeConteudos::obter(std::uint64_t grupo, std::uint32_t indice) const {
  std::lock_guard trava(estado_->trava);
  auto it = estado_->conteudos.find(Chave{grupo, indice});
  if (it == estado_->conteudos.end()) return nullptr;
  return it->second;
}

void RegistroDeConteudos::remover_grupo(std::uint64_t grupo) const {
  std::lock_guard trava(estado_->trava);
  auto& mapa = estado_->conteudos;
  // Keys sort by group and then index, so the group's entries are contiguous from index 0.
  for (auto it = mapa.lower_bound(Chave{grupo, 0}); it != mapa.end() && it->first.first == grupo;) {
    it->second->falhou(kClipboardSubstituido);
    it = mapa.erase(it);
  }
}

void RegistroDeConteudos::substituir_grupo(std::uint64_t grupo_novo) const {
  std::vector<std::uint64_t> velhos;
  {
    std::lock_guard trava(estado_->trava);
    // Equal groups are adjacent, so comparing with the last one collected is enough: 3, 3, 5 gives
    // 3, 5.
    for (const auto& [chave, conteudo] : estado_->conteudos)
      if (chave.first != grupo_novo && (velhos.empty() || velhos.back() != chave.first)) velhos.push_back(chave.first);
  }
  // Runs after the lock is released, since remover_grupo takes the same non-recursive mutex.
  for (auto grupo : velhos) remover_grupo(grupo);
}

void RegistroDeConteudos::aplicar(const Relato& relato) const {
  auto conteudo = obter(relato.grupo, relato.indice);
  if (!conteudo) return;
  // A failure outranks a final path, and a final path outranks a partial one.
  if (relato.falhou)
    conteudo->falhou(*relato.falhou);
  else if (relato.final)
    conteudo->completo(*relato.final, relato.bytes);
  else if (relato.parcial)
    conteudo->recebendo(*relato.parcial, relato.bytes);
}

}  // namespace qor::host
