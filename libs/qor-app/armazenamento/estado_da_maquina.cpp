#include "qor-app/armazenamento/estado_da_maquina.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <sodium.h>

#include "qor-app/armazenamento/acesso_restrito.hpp"
#include "qor-app/armazenamento/diretorios.hpp"
#include "qor-base/arquivo_atomico.hpp"
#include "qor-base/log.hpp"
#include "qor-base/unicode.hpp"
#include "qor-proto/segredo_pake.hpp"

namespace qor::app {

std::atomic<std::uint64_t> viewers_ativos{0};

namespace {

namespace fs = std::filesystem;

constexpr mode_t kPublico = 0644;

std::optional<proto::PeerId> ler_id(const fs::path& caminho, bool& existe) {
  auto lido = ler_arquivo(caminho);
  existe = lido.has_value() || lido.error().codigo != ENOENT;
  if (!lido) return std::nullopt;
  auto id = proto::PeerId::from_str(unicode::aparar(*lido));
  if (!id) return std::nullopt;
  return *id;
}

void remover(const Caminho& caminho) {
  if (caminho) ::unlink(caminho->c_str());
}

}  // namespace

std::optional<proto::PeerId> id_da_maquina() {
  migrar_arquivo(caminho_na_configuracao("id"), caminho_do_id());
  migrar_arquivo(caminho_nos_dados_locais("id"), caminho_do_id());
  auto caminho = caminho_do_id();
  if (!caminho) return std::nullopt;
  bool existe = false;
  if (auto id = ler_id(*caminho, existe)) return id;

  auto novo = proto::PeerId::aleatorio();
  (void)criar_pastas(caminho->parent_path(), kPastaDoDono);
  // A complete temporary of our own, then linked into place: link() fails
  // when another process got there first, and then its ID is the one.
  auto temporario = *caminho;
  temporario += fmt::format(".{}.{:08x}.tmp", ::getpid(), randombytes_random());
  if (!escrever_atomico(temporario, novo.formatado(), kPublico)) return novo;
  if (!existe) {
    if (::link(temporario.c_str(), caminho->c_str()) == 0 || errno != EEXIST) {
      ::unlink(temporario.c_str());
      return novo;
    }
    ::unlink(temporario.c_str());
    if (auto vencedor = ler_id(*caminho, existe)) return vencedor;
    return novo;
  }
  // Malformed: replaced; a process racing on the same broken file reads
  // back whichever rename came last.
  if (::rename(temporario.c_str(), caminho->c_str()) != 0) {
    ::unlink(temporario.c_str());
    return novo;
  }
  if (auto final = ler_id(*caminho, existe)) return final;
  return novo;
}

bool gravar_chave(std::string_view chave) {
  auto caminho = caminho_na_maquina("chave");
  if (!caminho) return false;
  (void)criar_pastas(caminho->parent_path(), kPastaDoDono);
  SegredoTexto aparada(unicode::aparar(chave));
  return gravar_restrito(*caminho, aparada.texto()).has_value();
}

std::optional<std::string> ler_chave() {
  auto caminho = caminho_na_maquina("chave");
  if (!caminho) return std::nullopt;
  auto lido = ler_arquivo(*caminho);
  if (!lido) return std::nullopt;
  auto chave = unicode::aparar(*lido);
  apagar_memoria(lido->data(), lido->size());
  if (chave.empty()) return std::nullopt;
  return chave;
}

void apagar_chave() { remover(caminho_na_maquina("chave")); }

void salvar_conta(const proto::ContaSalva& conta) {
  auto caminho = caminho_na_maquina("conta.json");
  if (!caminho) return;
  (void)criar_pastas(caminho->parent_path(), kPastaDoDono);
  auto texto = proto::escrever_conta(conta);
  if (auto gravado = gravar_restrito(*caminho, texto.texto()); !gravado)
    QOR_LOG_WARN(kAlvoArmazenamento, "não consegui salvar a conta", log::campo("erro", gravado.error()));
}

std::optional<proto::ContaSalva> ler_conta() {
  auto caminho = caminho_na_maquina("conta.json");
  if (!caminho) return std::nullopt;
  auto lido = ler_arquivo(*caminho);
  if (!lido) return std::nullopt;
  SegredoTexto texto(std::move(*lido));
  auto conta = proto::ler_conta(texto.texto());
  if (!conta) return std::nullopt;
  return std::move(*conta);
}

void apagar_conta() { remover(caminho_na_maquina("conta.json")); }

bool gravar_segredo_organizacao(std::string_view segredo_hex) {
  auto caminho = caminho_na_maquina("segredo_organizacao");
  if (!caminho) return false;
  if (!proto::segredo_de_hex(segredo_hex)) return false;
  (void)criar_pastas(caminho->parent_path(), kPastaDoDono);
  SegredoTexto aparado(unicode::aparar(segredo_hex));
  return gravar_restrito(*caminho, aparado.texto()).has_value();
}

std::optional<SegredoFixo<32>> ler_segredo_organizacao() {
  auto caminho = caminho_na_maquina("segredo_organizacao");
  if (!caminho) return std::nullopt;
  auto lido = ler_arquivo(*caminho);
  if (!lido) return std::nullopt;
  SegredoTexto texto(std::move(*lido));
  return proto::segredo_de_hex(texto.texto());
}

std::optional<proto::Implantacao> ler_implantacao() {
  auto caminho = caminho_da_implantacao();
  if (!caminho) return std::nullopt;
  auto lido = ler_arquivo(*caminho);
  if (!lido) return std::nullopt;
  SegredoTexto texto(std::move(*lido));
  auto registro = proto::ler_implantacao(texto.texto());
  if (!registro || !*registro) return std::nullopt;
  return std::move(**registro);
}

void apagar_implantacao() { remover(caminho_da_implantacao()); }

void marcar_sessao_em_curso(bool ativa) {
  auto caminho = caminho_da_marca_de_sessao();
  if (!caminho) return;
  if (ativa) {
    if (auto gravado = escrever_atomico(*caminho, "1", kPublico); !gravado)
      QOR_LOG_DEBUG(kAlvoArmazenamento, "não consegui mexer na marca de sessão",
                    log::campo("erro", gravado.error()), log::campo("ativa", ativa));
    return;
  }
  if (::unlink(caminho->c_str()) != 0 && errno != ENOENT)
    QOR_LOG_DEBUG(kAlvoArmazenamento, "não consegui mexer na marca de sessão",
                  log::campo_bruto("erro", std::strerror(errno)), log::campo("ativa", ativa));
}

bool sessao_em_curso() {
  if (viewers_ativos.load() > 0) return true;
  auto caminho = caminho_da_marca_de_sessao();
  struct stat st{};
  return caminho && ::stat(caminho->c_str(), &st) == 0;
}

}  // namespace qor::app
