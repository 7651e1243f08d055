#pragma once
// Where every stored file lives. Four directories, recomputed on every call:
//   machine     $ProgramData/qorfabricante/qorbridge when ProgramData is set,
//               else /var/lib/qorbridge; created when missing (0700), and
//               when that fails, the per-user local-data directory;
//   config      $XDG_CONFIG_HOME/qorbridge, else ~/.config/qorbridge;
//   data        $XDG_DATA_HOME/qorbridge, else ~/.local/share/qorbridge;
//   local data  $XDG_STATE_HOME/qorbridge, else ~/.local/state/qorbridge.
// A per-user directory is none without its variable and without HOME; the
// lookups never create anything. Log target qorbridge::armazenamento.
#include <filesystem>
#include <optional>
#include <string_view>

#include "qor-proto/peer_id.hpp"

namespace qor::app {

using Caminho = std::optional<std::filesystem::path>;

inline constexpr std::string_view kAlvoArmazenamento = "qorbridge::armazenamento";

Caminho diretorio_da_maquina();
Caminho diretorio_de_configuracao();
Caminho diretorio_de_dados();
Caminho diretorio_de_dados_locais();

// The user's Downloads and Videos folders from user-dirs.dirs, else
// ~/Downloads and ~/Videos; none without HOME. Not checked for existence.
Caminho pasta_de_downloads();
Caminho pasta_de_videos();

// The directory joined with the name, or none.
Caminho caminho_na_maquina(std::string_view nome);
Caminho caminho_na_configuracao(std::string_view nome);
Caminho caminho_nos_dados(std::string_view nome);
Caminho caminho_nos_dados_locais(std::string_view nome);

inline Caminho caminho_do_id() { return caminho_na_maquina("id"); }
inline Caminho caminho_da_implantacao() { return caminho_na_maquina("implantacao"); }
inline Caminho caminho_da_marca_de_sessao() { return caminho_na_maquina("sessao-em-curso"); }
inline Caminho caminho_da_senha_legada() { return caminho_na_configuracao("senha_nao_assistida"); }
inline Caminho caminho_do_servidor() { return caminho_na_configuracao("servidor"); }
inline Caminho caminho_do_so_favoritos() { return caminho_na_configuracao("so_favoritos"); }
inline Caminho caminho_do_gravar_sessoes() { return caminho_na_configuracao("gravar-sessoes"); }
inline Caminho caminho_da_pasta_de_arquivos() { return caminho_na_configuracao("pasta-arquivos"); }
inline Caminho caminho_do_cert_confiado() { return caminho_na_configuracao("cert_confiado"); }
inline Caminho caminho_do_auto_aceitar() { return caminho_na_configuracao("auto_aceitar"); }
inline Caminho caminho_do_catalogo() { return caminho_na_configuracao("catalogo.json"); }
inline Caminho caminho_da_auditoria() { return caminho_nos_dados("auditoria.jsonl"); }
inline Caminho caminho_dos_acessos() { return caminho_nos_dados("acessos.jsonl"); }
// data/chat/<nine digits>.jsonl
Caminho caminho_do_chat(proto::PeerId peer);

// Moves an old file to its new place: nothing when either is none, the old
// one is missing or the new one exists. The copy is written owner-only and
// whole; only once it is in place is the old file removed. Every failure is
// absorbed, and a failed copy leaves the old file where it was.
void migrar_arquivo(const Caminho& antigo, const Caminho& novo);

}  // namespace qor::app
