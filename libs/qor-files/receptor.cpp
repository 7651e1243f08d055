/*
 * Takes a transfer from offer to finished file. `ao_receber` routes each message: an offer is
 * answered with an acceptance or a refusal, blocks feed the hash and the partial content, and the
 * end compares size and hash. `parcial_` tells the other methods where the bytes are: Aberto while
 * blocks arrive, Fechado after the end, and Memoria for buffered content or once the file was
 * moved or deleted. `gravar` works only after a verified end; it reserves the final name and then
 * renames the content onto it. Checks that end the transfer go through `encerrar_com`, which
 * cleans up before handing the error back.
 */
#include "qor-files/receptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "qor-base/erro.hpp"
#include "qor-base/unicode.hpp"

namespace qor::files {
namespace {

// Counts the numbered names only; with the plain one, up to 1000 are tried.
constexpr unsigned kNomesParciaisExtras = 999;
constexpr unsigned kNomesNumerados = 9999;

// Create-new, write-only, never through a link. 0666 before the umask: the
// file becomes the user's received file as it is.
constexpr int kCriarNovo = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// O_EXCL makes the test for an existing name and the creation a single step, so two receptions
// cannot both get the same name. The error is the raw errno, which callers compare with EEXIST.
std::expected<Descritor, int> criar_novo(int pasta, const std::string& nome) {
  int fd = ::openat(pasta, nome.c_str(), kCriarNovo, 0666);
  if (fd < 0) return std::unexpected(errno);
  return Descritor(fd);
}

std::size_t limite_de_nome(int pasta) {
  long n = ::fpathconf(pasta, _PC_NAME_MAX);
  // The call gives -1 both on failure and when the folder states no limit; either way the limit
  // for offered names is used.
  return n > 0 ? static_cast<std::size_t>(n) : kLimiteDoNome;
}

// ".foto.png.12.qorparte", ".foto.png.12-1.qorparte"; the offered name is cut
// when the whole would not fit the folder.
std::string nome_parcial(std::string_view nome, TransferId id, unsigned n, std::size_t limite) {
  auto sufixo = n == 0 ? fmt::format(".{}.qorparte", id.valor) : fmt::format(".{}-{}.qorparte", id.valor, n);
  // The extra 1 is the leading dot. With a limit of 255 and id 12 the suffix ".12.qorparte" takes
  // 12 bytes, which leaves 242 for the name. The comparison comes first because the unsigned
  // subtraction would wrap.
  std::size_t cabe = limite > sufixo.size() + 1 ? limite - sufixo.size() - 1 : 0;
  return fmt::format(".{}{}", unicode::cortar_utf8(nome, cabe), sufixo);
}

struct Parcial {
  Descritor arquivo;
  std::string nome;
};

// The plain partial name, then the numbered ones while they are taken.
std::expected<Parcial, int> criar_parcial(int pasta, std::string_view nome, TransferId id) {
  auto limite = limite_de_nome(pasta);
  for (unsigned n = 0; n <= kNomesParciaisExtras; ++n) {
    auto candidato = nome_parcial(nome, id, n, limite);
    auto arquivo = criar_novo(pasta, candidato);
    if (arquivo) return Parcial{std::move(*arquivo), std::move(candidato)};
    // Only a taken name is worth another number; an error such as a missing permission would
    // repeat for each candidate.
    if (arquivo.error() != EEXIST) return std::unexpected(arquivo.error());
  }
  return std::unexpected(EEXIST);
}

// "a (1).txt", "x.tar (1).gz", ".config (1)", "b (1)"; the stem is cut when
// the candidate would not fit the folder.
std::string nome_numerado(std::string_view nome, unsigned i, std::size_t limite) {
  auto ponto = nome.rfind('.');
  // A dot at position 0 starts a hidden name and not an extension, so ".config" stays whole.
  bool com_extensao = ponto != std::string_view::npos && ponto != 0;
  auto radical = com_extensao ? nome.substr(0, ponto) : nome;
  auto resto = com_extensao ? fmt::format(" ({}).{}", i, nome.substr(ponto + 1)) : fmt::format(" ({})", i);
  // For 251 letters plus ".txt" and a limit of 255, the rest " (1).txt" has 8 bytes and the stem
  // is cut to 247. The second condition keeps the subtraction from wrapping.
  if (radical.size() + resto.size() > limite && resto.size() < limite)
    radical = unicode::cortar_utf8(radical, limite - resto.size());
  return fmt::format("{}{}", radical, resto);
}

ErroTransferencia falha_ao_gravar(const std::filesystem::path& caminho, ErroDeES erro) {
  return ErroTransferencia{ErroTransferencia::FalhaAoGravar{caminho.string(), std::move(erro)}};
}

ErroTransferencia falha_ao_gravar(const std::filesystem::path& caminho, int codigo) {
  return falha_ao_gravar(caminho, ErroDeES::do_sistema(codigo));
}

}  // namespace

std::string depuracao(EstadoReceptor e) {
  switch (e) {
    case EstadoReceptor::Ocioso: return "Ocioso";
    case EstadoReceptor::Recebendo: return "Recebendo";
    case EstadoReceptor::Concluida: return "Concluida";
    case EstadoReceptor::Encerrada: break;
  }
  return "Encerrada";
}

PoliticaDeNomeExistente politica_de_byte(std::uint8_t valor) {
  if (valor == 0) return PoliticaDeNomeExistente::Recusar;
  if (valor == 1) return PoliticaDeNomeExistente::Sobrescrever;
  return PoliticaDeNomeExistente::Renomear;
}

Receptor Receptor::novo(std::filesystem::path destino, std::uint64_t limite, bool em_memoria,
                        PoliticaDeNomeExistente politica) {
  return Receptor(std::move(destino), limite, em_memoria, politica);
}

std::optional<std::filesystem::path> Receptor::caminho_parcial() const {
  if (const auto* a = std::get_if<ConteudoParcial::Aberto>(&parcial_.v)) return a->caminho;
  if (const auto* f = std::get_if<ConteudoParcial::Fechado>(&parcial_.v)) return f->caminho;
  return std::nullopt;
}

std::expected<std::optional<Mensagem>, ErroTransferencia> Receptor::ao_receber(const Mensagem& mensagem) {
  // Handled before the checks below, which need an accepted transfer. Problems with an offer come
  // back as a Recusa reply, never as an error.
  if (const auto* oferta = std::get_if<Mensagem::Oferta>(&mensagem.v)) return ao_receber_oferta(*oferta);

  if (!transferencia_) return std::unexpected(violacao(fmt::format("recebido {} sem oferta prévia", depuracao(mensagem))));
  auto recebida = id_de(mensagem);
  // Compared before the state, so a message for another id gets this error even when the accepted
  // transfer is over.
  if (recebida != transferencia_->id)
    return std::unexpected(
        ErroTransferencia{ErroTransferencia::TransferenciaDesconhecida{recebida, transferencia_->id}});
  if (estado_ == EstadoReceptor::Concluida || estado_ == EstadoReceptor::Encerrada)
    return std::unexpected(violacao(fmt::format("mensagem {} após a transferência {} já ter terminado ({})",
                                                depuracao(mensagem), recebida.depuracao(), depuracao(estado_))));

  using R = std::expected<std::optional<Mensagem>, ErroTransferencia>;
  return std::visit(
      [&](const auto& m) -> R {
        using M = std::remove_cvref_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Mensagem::Bloco>) {
          auto r = ao_receber_bloco(m);
          if (!r) return std::unexpected(std::move(r).error());
          return std::nullopt;
        } else if constexpr (std::is_same_v<M, Mensagem::Fim>) {
          return ao_fim(m);
        } else if constexpr (std::is_same_v<M, Mensagem::Cancelamento>) {
          // The outcome is an error for the owner although the other side asked for it; the
          // partial content is gone by the time it returns.
          return std::unexpected(encerrar_com(ErroTransferencia{ErroTransferencia::CanceladaPeloOutroLado{m.motivo}}));
        } else if constexpr (std::is_same_v<M, Mensagem::Erro>) {
          return std::unexpected(encerrar_com(ErroTransferencia{ErroTransferencia::ErroDoOutroLado{m.descricao}}));
        } else {
          // Aceite, Recusa, Concluida: only a receiver sends them.
          return std::unexpected(encerrar_com(violacao(fmt::format("receptor recebeu mensagem de receptor: {} (transferência {})",
                                                                   depuracao(mensagem), m.id.depuracao()))));
        }
      },
      mensagem.v);
}

std::optional<Mensagem> Receptor::ao_receber_oferta(const Mensagem::Oferta& oferta) {
  // Each refusal returns before the members describing the transfer are set, so the state stays
  // what it was.
  auto recusa = [&](auto motivo) { return Mensagem{Mensagem::Recusa{oferta.id, MotivoRecusa{std::move(motivo)}}}; };
  marca_ = oferta.clipboard;
  if (estado_ != EstadoReceptor::Ocioso) return recusa(MotivoRecusa::Ocupado{});
  auto valido = nome::validar(oferta.nome);
  if (!valido) return recusa(MotivoRecusa::NomeInvalido{valido.error().texto()});
  if (oferta.tamanho > limite_) return recusa(MotivoRecusa::GrandeDemais{limite_});

  // May fail without consequence when the content is kept in memory: `gravar` opens the folder
  // again if it is not open. With a partial file, a closed folder refuses the offer below.
  Descritor pasta(::open(destino_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (politica_ == PoliticaDeNomeExistente::Recusar && pasta.aberto()) {
    // A dangling link exists as well: the test does not follow links.
    struct stat st {};
    // An early answer that spares the sender the whole content. It does not settle the matter, as
    // a file can appear during the transfer, so `reservar_nome_final` decides again.
    if (::fstatat(pasta.fd(), oferta.nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return recusa(MotivoRecusa::JaExiste{});
  }

  ConteudoParcial parcial;
  if (!em_memoria_) {
    if (!pasta.aberto()) return recusa(MotivoRecusa::Rejeitada{});
    auto criado = criar_parcial(pasta.fd(), oferta.nome, oferta.id);
    if (!criado) return recusa(MotivoRecusa::Rejeitada{});
    // Reserve the offered size now, so that a full disk or quota refuses
    // the offer instead of failing a block halfway.
    if (oferta.tamanho > 0 &&
        ::fallocate(criado->arquivo.fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(oferta.tamanho)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      // Only lack of space, quota or allowed size refuses the offer; a file system that cannot
      // reserve space still takes it. The file is deleted here because `parcial_` does not know it
      // yet, so `encerrar` would not find it.
      criado->arquivo.fechar();
      ::unlinkat(pasta.fd(), criado->nome.c_str(), 0);
      return recusa(MotivoRecusa::Rejeitada{});
    }
    parcial.v = ConteudoParcial::Aberto{std::move(criado->arquivo), destino_ / criado->nome};
  }

  // From here nothing refuses the offer, so the members change together. `transferencia_` is not
  // cleared afterwards, not even by `encerrar`, which lets late messages be checked against its
  // id.
  transferencia_ = TransferenciaAceita{oferta.id, oferta.nome, oferta.tamanho, oferta.hash, 0, 0};
  resumo_ = Resumo();
  parcial_ = std::move(parcial);
  pasta_ = std::move(pasta);
  estado_ = EstadoReceptor::Recebendo;
  return Mensagem{Mensagem::Aceite{oferta.id}};
}

ErroTransferencia Receptor::encerrar_com(ErroTransferencia erro) {
  // The caller has built `erro` by now, so a text quoting the state shows the one before
  // Encerrada.
  encerrar();
  return erro;
}

std::expected<void, ErroTransferencia> Receptor::ao_receber_bloco(const Mensagem::Bloco& bloco) {
  if (estado_ != EstadoReceptor::Recebendo)
    return std::unexpected(encerrar_com(violacao(fmt::format("bloco recebido no estado {}", depuracao(estado_)))));
  if (!transferencia_) return std::unexpected(violacao("bloco sem oferta"));
  auto& t = *transferencia_;
  const auto& dados = bloco.dados.bytes;
  // Nothing is reordered or skipped: a repeated block has a lower index than expected and ends the
  // transfer.
  if (bloco.indice != t.proximo_indice)
    return std::unexpected(encerrar_com(violacao(
        fmt::format("bloco fora de ordem: esperado índice {}, recebido {}", t.proximo_indice, bloco.indice))));
  // Only the last block may be short. If block 0 brought 100 bytes, it is accepted, but block 1
  // then finds 100 received where 16384 are needed.
  if (t.recebidos != bloco.indice * kTamanhoDoBloco)
    return std::unexpected(encerrar_com(violacao("bloco anterior tinha tamanho errado: índice e offset não batem")));
  if (dados.size() > kTamanhoDoBloco)
    return std::unexpected(encerrar_com(
        violacao(fmt::format("bloco de {} bytes acima do máximo de {}", dados.size(), kTamanhoDoBloco))));
  std::uint64_t total = t.recebidos + dados.size();
  if (total > limite_ || total > t.tamanho)
    return std::unexpected(encerrar_com(
        violacao(fmt::format("remetente mandou mais bytes ({}) do que os {} anunciados", total, t.tamanho))));

  // Hash and counters advance before the write. That is harmless because a failed write ends the
  // transfer, and they are not used to resume it.
  resumo_.atualizar(dados);
  t.recebidos = total;
  t.proximo_indice += 1;

  if (auto* m = std::get_if<ConteudoParcial::Memoria>(&parcial_.v)) {
    m->bytes.insert(m->bytes.end(), dados.begin(), dados.end());
  } else if (auto* a = std::get_if<ConteudoParcial::Aberto>(&parcial_.v)) {
    auto escrito = escrever_tudo(a->arquivo.fd(), dados);
    if (!escrito) {
      auto caminho = a->caminho;
      return std::unexpected(encerrar_com(falha_ao_gravar(caminho, std::move(escrito).error())));
    }
  } else {
    return std::unexpected(violacao("bloco recebido depois do arquivo parcial ter sido fechado"));
  }
  return {};
}

std::expected<std::optional<Mensagem>, ErroTransferencia> Receptor::ao_fim(const Mensagem::Fim& fim) {
  if (estado_ != EstadoReceptor::Recebendo)
    return std::unexpected(encerrar_com(violacao(fmt::format("fim recebido no estado {}", depuracao(estado_)))));
  if (!transferencia_) return std::unexpected(violacao("fim sem oferta"));
  const auto& t = *transferencia_;
  // An empty file needs no block: an offer of 0 bytes passes here with 0 received.
  if (t.recebidos != t.tamanho)
    return std::unexpected(
        encerrar_com(violacao(fmt::format("fim com {} de {} bytes anunciados", t.recebidos, t.tamanho))));
  if (auto* a = std::get_if<ConteudoParcial::Aberto>(&parcial_.v)) {
    // The path is moved out first because assigning Fechado destroys the Aberto that holds it,
    // together with its descriptor. If a check below fails, `encerrar` still finds the file
    // through Fechado.
    auto caminho = std::move(a->caminho);
    parcial_.v = ConteudoParcial::Fechado{std::move(caminho)};
  }
  auto calculado = resumo_.finalizar();
  // The offer's hash, when it had one, is the one that counts.
  auto esperado = t.hash_da_oferta ? t.hash_da_oferta : fim.hash;
  if (!esperado)
    return std::unexpected(
        encerrar_com(violacao("transferência sem hash: nem na oferta nem no fim; conteúdo descartado")));
  if (*esperado != calculado)
    return std::unexpected(
        encerrar_com(ErroTransferencia{ErroTransferencia::HashDivergente{esperado->hex(), calculado.hex()}}));
  estado_ = EstadoReceptor::Concluida;
  return Mensagem{Mensagem::Concluida{t.id}};
}

// The final name, reserved by creating it empty (except when replacing).
std::expected<std::string, ErroTransferencia> Receptor::reservar_nome_final() {
  const auto& nome = transferencia_->nome;
  // Nothing is created, since the rename in `gravar` replaces whatever file or link has the name.
  if (politica_ == PoliticaDeNomeExistente::Sobrescrever) return nome;
  auto ja_existe = [&] { return std::unexpected(ErroTransferencia{ErroTransferencia::ArquivoJaExiste{nome}}); };
  auto limite = limite_de_nome(pasta_.fd());
  for (unsigned i = 0; i <= kNomesNumerados; ++i) {
    auto candidato = i == 0 ? nome : nome_numerado(nome, i, limite);
    auto criado = criar_novo(pasta_.fd(), candidato);
    // The empty file stays behind and holds the name against other programs until the rename
    // replaces it.
    if (criado) return candidato;
    if (criado.error() != EEXIST) return std::unexpected(falha_ao_gravar(destino_ / candidato, criado.error()));
    // One taken name is enough under this policy. The others are tried only for Renomear, up to
    // "name (9999)".
    if (politica_ == PoliticaDeNomeExistente::Recusar) return ja_existe();
  }
  return ja_existe();
}

std::expected<std::filesystem::path, ErroTransferencia> Receptor::gravar() {
  if (estado_ != EstadoReceptor::Concluida)
    return std::unexpected(violacao(
        fmt::format("gravar chamado no estado {}; só conteúdo conferido vai para o disco", depuracao(estado_))));
  if (!transferencia_) return std::unexpected(violacao("gravar sem transferência"));
  // The old partial name is no longer ours: another reception may use it.
  if (parcial_movido_) return std::unexpected(falha_ao_gravar(*parcial_movido_, ENOENT));
  if (!pasta_.aberto()) {
    pasta_ = Descritor(::open(destino_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pasta_.aberto()) return std::unexpected(falha_ao_gravar(destino_ / transferencia_->nome, errno));
  }
  auto nome_final = QOR_TRY(reservar_nome_final());
  auto final = destino_ / nome_final;
  // Under Sobrescrever nothing was reserved, and the name may belong to a file the user already
  // had, so it must not be deleted.
  auto desfazer_reserva = [&] {
    if (politica_ != PoliticaDeNomeExistente::Sobrescrever) ::unlinkat(pasta_.fd(), nome_final.c_str(), 0);
  };

  // The content always reaches the final name by a rename from a sibling we
  // created new: writing the final path itself would follow a link there.
  std::string origem;
  if (auto* m = std::get_if<ConteudoParcial::Memoria>(&parcial_.v)) {
    // In memory mode this is the first file created for the content. It lies in the destination
    // folder so that the rename stays within one file system.
    auto criado = criar_parcial(pasta_.fd(), transferencia_->nome, transferencia_->id);
    if (!criado) {
      desfazer_reserva();
      return std::unexpected(falha_ao_gravar(final, criado.error()));
    }
    auto escrito = escrever_tudo(criado->arquivo.fd(), m->bytes);
    // Closed on success and failure alike, before the file is deleted or renamed; `escrito`
    // already holds the write error.
    criado->arquivo.fechar();
    if (!escrito) {
      ::unlinkat(pasta_.fd(), criado->nome.c_str(), 0);
      desfazer_reserva();
      return std::unexpected(falha_ao_gravar(final, std::move(escrito).error()));
    }
    origem = criado->nome;
  } else {
    // Concluida with a partial file not yet moved implies Fechado, set by `ao_fim`; `std::get`
    // would throw on another alternative.
    origem = std::get<ConteudoParcial::Fechado>(parcial_.v).caminho.filename().string();
  }
  auto caminho_de_origem = destino_ / origem;

  if (::renameat(pasta_.fd(), origem.c_str(), pasta_.fd(), nome_final.c_str()) != 0) {
    // Saved at once because the `unlinkat` calls below may overwrite errno.
    int codigo = errno;
    // Only the copy made from memory is deleted, as the buffer can produce it again. A partial
    // file from disk is the only copy and stays for another attempt.
    if (em_memoria_) ::unlinkat(pasta_.fd(), origem.c_str(), 0);
    desfazer_reserva();
    return std::unexpected(falha_ao_gravar(final, codigo));
  }
  if (!em_memoria_) {
    // Leaves `encerrar` no path to delete, so it cannot remove a file that a later reception
    // created under the old partial name.
    parcial_.v = ConteudoParcial::Memoria{};
    parcial_movido_ = std::move(caminho_de_origem);
  }
  return final;
}

void Receptor::encerrar() {
  if (auto* a = std::get_if<ConteudoParcial::Aberto>(&parcial_.v)) {
    a->arquivo.fechar();
    ::unlinkat(pasta_.fd(), a->caminho.filename().c_str(), 0);
    // Forgetting the path is what makes a repeated call harmless: the next one finds only an empty
    // buffer.
    parcial_.v = ConteudoParcial::Memoria{};
  } else if (auto* f = std::get_if<ConteudoParcial::Fechado>(&parcial_.v)) {
    ::unlinkat(pasta_.fd(), f->caminho.filename().c_str(), 0);
    parcial_.v = ConteudoParcial::Memoria{};
  } else {
    std::get<ConteudoParcial::Memoria>(parcial_.v).bytes = {};
  }
  estado_ = EstadoReceptor::Encerrada;
}

}  // namespace qor::files
