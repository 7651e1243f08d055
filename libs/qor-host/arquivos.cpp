/*
 * Runs the host's end of file transfers in both directions. For uploads, receber routes each
 * message to the receiver of its id, opening one when an offer passes the slot and quota checks,
 * and turns the receiver's new state into a reply, progress, a written file or a failure. Files of
 * a Ctrl+C collect in a staging folder per group until the last one is written. Downloads are
 * separate: iniciar_download opens and checks the file, then blocks are pulled and answers handled
 * until the single sender is dropped.
 */
#include "qor-host/arquivos.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <limits>

#include "qor-base/log.hpp"
#include "qor-files/erro.hpp"

namespace qor::host {

namespace {

constexpr std::string_view kAlvo = "qor_host::arquivos";
constexpr std::string_view kPastaDoCtrlC = ".qorbridge-clipboard";
// Cleanup recognises abandoned files by this ending, so it has to agree with the names given to
// partial files.
constexpr std::string_view kSufixoParcial = ".qorparte";

// Adds without wrapping: a sum past 64 bits stays at the maximum. A wrapped sum would come out
// small and let an oversized offer through the quota.
std::uint64_t somar(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// An optional "+", digits only, within 64 bits.
bool eh_numero_de_grupo(const std::string& nome, std::uint64_t& grupo) {
  std::string_view s = nome;
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // Only digits are left here, so what can still fail is a value too large for 64 bits, such as
  // 99999999999999999999.
  auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), grupo);
  return erro == std::errc{} && fim == s.data() + s.size();
}

// ".<nome>.<id>[-n].qorparte"
bool eh_nome_parcial(const std::string& nome) {
  // Needs the leading dot, at least one character and the suffix: ".x.qorparte" passes,
  // ".qorparte" alone does not.
  return nome.size() > 1 + kSufixoParcial.size() && nome.front() == '.' && nome.ends_with(kSufixoParcial);
}

// Looks only at direct entries of the folder, so staged Ctrl+C files are not touched. Ages come
// from the file clock, because modification times cannot be compared with the session's Instante.
// A missing folder sets ec and the loop never runs.
void apagar_parciais_antigos(const std::filesystem::path& pasta) {
  std::error_code ec;
  const auto limite = std::filesystem::file_time_type::clock::now() - kRecepcaoOciosa;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::error_code e;
    if (!eh_nome_parcial(it->path().filename().string()) || !it->is_regular_file(e)) continue;
    // On failure last_write_time returns the earliest possible time, which would look very old;
    // testing e afterwards keeps such a file.
    if (it->last_write_time(e) < limite && !e) {
      std::filesystem::remove(it->path(), e);
      QOR_LOG_INFO(kAlvo, "arquivo parcial abandonado apagado", log::campo("caminho", it->path().string()));
    }
  }
}

// Files in these kernel file systems can pass for regular ones by mode, yet their reported size
// need not match what a read gives. The check uses the open descriptor, so it concerns the very
// file that would be sent.
bool eh_pseudo_sistema_de_arquivos(int fd) {
  struct statfs sf {};
  if (::fstatfs(fd, &sf) != 0) return false;
  switch (static_cast<unsigned long>(sf.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC: return true;
    default: return false;
  }
}

}  // namespace

std::optional<std::uint64_t> cota_insuficiente(std::uint64_t cota, std::uint64_t ja_gravados, std::uint64_t reservado,
                                               std::uint64_t pedido) {
  const std::uint64_t usado = somar(ja_gravados, reservado);
  // With a quota of 100, 50 written and 30 reserved, a request for 20 fits exactly, while 21 is
  // refused with 20 remaining.
  if (somar(usado, pedido) <= cota) return std::nullopt;
  // Usage may already be at or above the quota; answering 0 avoids an unsigned subtraction that
  // would wrap.
  return usado >= cota ? 0 : cota - usado;
}

// Group 7 is staged in ".qorbridge-clipboard/7" under the receiving folder. receber and
// expurgar_grupos both build the path here, so what one creates the other can delete.
std::filesystem::path pasta_de_espera_do_ctrl_c(const std::filesystem::path& pasta, std::uint64_t grupo) {
  return pasta / kPastaDoCtrlC / std::to_string(grupo);
}

ArquivosDoHost ArquivosDoHost::novo(std::filesystem::path pasta, LimitesDoRecebimento limites) {
  apagar_parciais_antigos(pasta);
  return ArquivosDoHost(std::move(pasta), limites);
}

ArquivosDoHost::~ArquivosDoHost() {
  for (auto& [id, r] : receptores_) r.encerrar();
}

// Counts the full announced size of each open reception, not what is still to come. Bytes enter
// ja_gravados_ only once the file is written, and the reception is then forgotten, so a file is
// not charged twice between messages.
std::uint64_t ArquivosDoHost::reservado() const {
  std::uint64_t soma = 0;
  for (const auto& [id, r] : receptores_)
    if (r.transferencia() && r.estado() != files::EstadoReceptor::Encerrada)
      soma = somar(soma, r.transferencia()->tamanho);
  return soma;
}

// Drops both entries of an id together. It does not end the receiver, so callers with an
// unfinished reception call encerrar first.
void ArquivosDoHost::esquecer(TransferId id) {
  receptores_.erase(id);
  atividade_.erase(id);
}

void ArquivosDoHost::remover(TransferId id) {
  if (auto it = receptores_.find(id); it != receptores_.end()) it->second.encerrar();
  esquecer(id);
}

std::optional<std::string> ArquivosDoHost::nome_da_transferencia(TransferId id) const {
  auto it = receptores_.find(id);
  if (it == receptores_.end() || !it->second.transferencia()) return std::nullopt;
  return it->second.transferencia()->nome;
}

// Gives nothing for a reception without a clipboard mark, so callers can assign the result without
// checking for one.
std::optional<Relato> ArquivosDoHost::falha(const files::Receptor& r, std::string texto) const {
  if (!r.marca()) return std::nullopt;
  return Relato{r.marca()->grupo, r.marca()->indice, 0, std::nullopt, std::nullopt, std::move(texto)};
}

void ArquivosDoHost::expurgar_grupos(Instante agora) {
  for (auto it = atividade_dos_grupos_.begin(); it != atividade_dos_grupos_.end();) {
    if (agora - it->second <= kGrupoAbandonado) {
      ++it;
      continue;
    }
    // Copied because the erase below destroys the entry that it points to.
    const auto grupo = it->first;
    const auto pasta = pasta_de_espera_do_ctrl_c(pasta_, grupo);
    // contains comes first because operator[] would create an empty group just to count it.
    const auto escritos = grupos_.contains(grupo) ? grupos_[grupo].size() : 0;
    QOR_LOG_INFO(kAlvo, "Ctrl+C abandonado: expurgando a área de espera dele", log::campo("grupo", grupo),
                 log::campo("arquivos", escritos), log::campo("pasta", pasta.string()));
    grupos_.erase(grupo);
    it = atividade_dos_grupos_.erase(it);
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
}

// Drops every reception silent for more than the limit, not just the first, and tells whether a
// slot is now free. Exactly 60 s still counts as alive.
bool ArquivosDoHost::liberar_ociosas(Instante agora, std::vector<Relato>& descartados) {
  for (auto it = atividade_.begin(); it != atividade_.end();) {
    if (agora - it->second <= kRecepcaoOciosa) {
      ++it;
      continue;
    }
    QOR_LOG_INFO(kAlvo, "transferência ociosa demais; liberando o slot", log::campo("id", it->first.valor));
    // Its partial file would be an orphan nobody resumes: delete it.
    if (auto r = receptores_.find(it->first); r != receptores_.end()) {
      // The relato needs the mark held by the receiver, so it is built before the receiver is
      // ended and erased.
      if (auto relato = falha(r->second, "transferência ociosa demais")) descartados.push_back(std::move(*relato));
      r->second.encerrar();
      receptores_.erase(r);
    }
    it = atividade_.erase(it);
  }
  return receptores_.size() < kRecepcoesSimultaneas;
}

// After finding or opening the receiver, the message is handed to it and the outcome is sorted
// into four cases: error, file complete, ended without a file, or still running. The first three
// forget the id before returning.
ResultadoDoRecebimento ArquivosDoHost::receber(const Mensagem& mensagem, Instante agora) {
  ResultadoDoRecebimento r;
  const TransferId id = files::id_de(mensagem);
  // Stamped before any cleanup, so the id of this very message cannot count as idle.
  atividade_[id] = agora;
  expurgar_grupos(agora);
  const auto* oferta = std::get_if<Mensagem::Oferta>(&mensagem.v);
  if (oferta && oferta->clipboard)
    QOR_LOG_INFO(kAlvo, "oferta veio de um Ctrl+C do viewer", log::campo("nome", oferta->nome),
                 log::campo("grupo", oferta->clipboard->grupo), log::campo("total", oferta->clipboard->total));

  auto it = receptores_.find(id);
  // Only an offer can open a reception; other messages for an unknown id get an Erro.
  if (it == receptores_.end()) {
    if (!oferta) {
      r.resposta = Mensagem{Mensagem::Erro{id, "transferência desconhecida"}};
      return r;
    }
    // Idle receptions are dropped only when all slots are taken; until then a silent one may still
    // resume.
    if (receptores_.size() >= kRecepcoesSimultaneas && !liberar_ociosas(agora, r.descartados)) {
      const auto texto = fmt::format("limite de {} transferências simultâneas atingido", kRecepcoesSimultaneas);
      r.resposta = Mensagem{Mensagem::Erro{id, texto}};
      if (oferta->clipboard)
        r.relato = Relato{oferta->clipboard->grupo, oferta->clipboard->indice, 0, std::nullopt, std::nullopt, texto};
      return r;
    }
    // Checked before a receiver exists, so a refused offer reserves nothing. With 20 GiB written
    // and 10 reserved out of 32, an offer of 3 GiB is refused and told that 2 remain.
    if (auto resta = cota_insuficiente(limites_.sessao, ja_gravados_, reservado(), oferta->tamanho)) {
      QOR_LOG_WARN(kAlvo, "oferta recusada: cota de disco da sessão esgotada", log::campo("ja_gravados", ja_gravados_),
                   log::campo("pedido", oferta->tamanho));
      r.resposta = Mensagem{Mensagem::Recusa{id, {files::MotivoRecusa::GrandeDemais{*resta}}}};
      if (oferta->clipboard)
        r.relato = Relato{oferta->clipboard->grupo, oferta->clipboard->indice, 0, std::nullopt, std::nullopt,
                          "cota de disco da sessão esgotada"};
      return r;
    }
    if (const auto& marca = oferta->clipboard) {
      // The first offer of a new group clears staging folders of groups no longer tracked,
      // including completed ones, whose files therefore stay available until then. Only folders
      // with a numeric name are candidates.
      if (!grupos_.contains(marca->grupo)) {
        std::error_code ec;
        for (std::filesystem::directory_iterator d(pasta_ / kPastaDoCtrlC, ec), fim; !ec && d != fim; d.increment(ec)) {
          std::uint64_t g = 0;
          if (eh_numero_de_grupo(d->path().filename().string(), g) && !grupos_.contains(g)) {
            std::error_code e;
            std::filesystem::remove_all(d->path(), e);
          }
        }
        // Registered after the sweep, so an old folder with this same number is cleared as well
        // and the group starts empty.
        grupos_[marca->grupo] = {};
      }
      atividade_dos_grupos_[marca->grupo] = agora;
      const auto espera = pasta_de_espera_do_ctrl_c(pasta_, marca->grupo);
      std::error_code ec;
      std::filesystem::create_directories(espera, ec);
      it = receptores_
               .emplace(id, files::Receptor::novo(espera, limites_.arquivo, false,
                                                  files::PoliticaDeNomeExistente::Sobrescrever))
               .first;
    } else {
      it = receptores_
               .emplace(id, files::Receptor::novo(pasta_, limites_.arquivo, false,
                                                  files::PoliticaDeNomeExistente::Renomear))
               .first;
    }
  }

  // References into a std::map survive changes to other entries, so this one holds until esquecer
  // erases the id; nothing may use it after that.
  files::Receptor& receptor = it->second;
  auto resposta = receptor.ao_receber(mensagem);
  if (!resposta) {
    QOR_LOG_WARN(kAlvo, "transferência abortada", log::campo("id", id.valor),
                 log::campo("erro", resposta.error().texto()));
    r.relato = falha(receptor, resposta.error().texto());
    r.resposta = files::mensagem_de_erro(id, resposta.error());
    receptor.encerrar();
    esquecer(id);
    return r;
  }
  r.resposta = std::move(*resposta);
  // Read once here because the relato is needed in several of the outcomes below.
  const auto marca = receptor.marca();
  if (marca) {
    const std::uint64_t recebidos = receptor.transferencia() ? receptor.transferencia()->recebidos : 0;
    // A progress report pointing at the partial file; the branches below replace it when the
    // reception finishes or ends.
    r.relato = Relato{marca->grupo, marca->indice, recebidos, receptor.caminho_parcial(), std::nullopt, std::nullopt};
  }

  if (receptor.estado() == files::EstadoReceptor::Concluida) {
    auto final = receptor.gravar();
    if (!final) {
      QOR_LOG_ERROR(kAlvo, "falha ao gravar o arquivo recebido", log::campo("id", id.valor),
                    log::campo("erro", final.error().texto()));
      const auto texto = fmt::format("não foi possível gravar no host: {}", final.error().texto());
      // Discards the reply already prepared from the receiver, so the viewer gets the Erro
      // instead.
      r = {};
      r.resposta = Mensagem{Mensagem::Erro{id, texto}};
      r.relato = falha(receptor, texto);
      receptor.encerrar();
      esquecer(id);
      return r;
    }
    const std::uint64_t bytes = receptor.transferencia()->recebidos;
    ja_gravados_ = somar(ja_gravados_, bytes);
    QOR_LOG_INFO(kAlvo, "arquivo recebido", log::campo("caminho", final->string()), log::campo("bytes", bytes));
    r.gravado = Gravado{*final, bytes};
    if (marca) {
      auto& lista = grupos_[marca->grupo];
      lista.push_back(*final);
      // With a total of 3, the first two files only refresh the group's activity and the third
      // hands the whole list over.
      if (lista.size() >= marca->total) {
        QOR_LOG_INFO(kAlvo, "Ctrl+C completo: arquivos prontos para o Ctrl+V", log::campo("grupo", marca->grupo),
                     log::campo("n", lista.size()));
        r.grupo_pronto = std::move(lista);
        grupos_.erase(marca->grupo);
        // Without this, the abandonment timer would later delete the staging folder of a group
        // just announced as ready.
        atividade_dos_grupos_.erase(marca->grupo);
      } else {
        atividade_dos_grupos_[marca->grupo] = agora;
      }
      r.relato = Relato{marca->grupo, marca->indice, bytes, std::nullopt, *final, std::nullopt};
    }
    esquecer(id);
    return r;
  }
  // No error, but no file either, as when the receiver refuses the offer. The reply is inspected
  // only to choose the text of the relato.
  if (receptor.estado() == files::EstadoReceptor::Ocioso || receptor.estado() == files::EstadoReceptor::Encerrada) {
    if (marca) {
      const auto* recusa = r.resposta ? std::get_if<Mensagem::Recusa>(&r.resposta->v) : nullptr;
      r.relato = falha(receptor, recusa ? "a oferta foi recusada" : "a transferência terminou sem o arquivo");
    }
    esquecer(id);
    return r;
  }
  // The check keeps a late message from restarting the timer of a group that has already been
  // purged.
  if (marca && grupos_.contains(marca->grupo)) atividade_dos_grupos_[marca->grupo] = agora;
  if (receptor.transferencia()) {
    const auto& t = *receptor.transferencia();
    r.andamento = Andamento{t.nome, id, t.recebidos, t.tamanho, marca.has_value()};
  }
  return r;
}

std::expected<Mensagem, std::string> DownloadDoHost::iniciar_download(const std::filesystem::path& caminho) {
  // Only an active send blocks a new one; a sender that has ended but was not dropped is simply
  // replaced.
  if (envio_ && envio_->estado().ativo()) return std::unexpected("já há um download em andamento nesta sessão");
  if (!caminho.is_absolute())
    return std::unexpected(fmt::format("não foi possível acessar o arquivo: caminho não absoluto \"{}\"", caminho.string()));
  // O_NONBLOCK keeps a FIFO without a writer from hanging the session, and O_NOCTTY keeps a
  // terminal device from becoming the controlling terminal.
  files::Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.aberto()) return std::unexpected(fmt::format("não foi possível acessar o arquivo: {}", std::strerror(errno)));
  struct stat st {};
  // Type checks use the descriptor rather than the path, so a rename in between cannot swap the
  // file that was checked for another.
  if (::fstat(fd.fd(), &st) != 0)
    return std::unexpected(fmt::format("não foi possível acessar o arquivo: {}", std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) return std::unexpected("é um diretório, não um arquivo");
  // The number is used up even if a later check refuses the file; ids may have gaps but are not
  // repeated.
  const TransferId id{proximo_id_++};
  if (!S_ISREG(st.st_mode) || eh_pseudo_sistema_de_arquivos(fd.fd())) return std::unexpected(std::string(files::kNaoEArquivoComum));
  // The descriptor moves into the sender, which reads from it; the path only supplies the name.
  auto remetente = files::Remetente::de_descritor(id, std::move(fd), caminho);
  if (!remetente) return std::unexpected(remetente.error().texto());
  envio_ = std::move(*remetente);
  return envio_->oferta();
}

// An empty result means nothing to send now, whether there is no download or the sender is waiting
// for an answer.
std::optional<Mensagem> DownloadDoHost::proximo_bloco_do_download() {
  if (!envio_) return std::nullopt;
  return envio_->proxima();
}

// An empty result means the download goes on or there was none; a value means it is over and the
// sender has been dropped.
ResultadoDoDownload DownloadDoHost::tratar_resposta_do_download(const Mensagem& mensagem) {
  if (!envio_) {
    QOR_LOG_WARN(kAlvo, "resposta de download sem envio em andamento; ignorada",
                 log::campo("msg", files::depuracao(mensagem)));
    return std::nullopt;
  }
  if (auto ok = envio_->ao_receber(mensagem); !ok) {
    QOR_LOG_WARN(kAlvo, "download encerrado", log::campo("erro", ok.error().texto()));
    envio_.reset();
    return DownloadFalhou{ok.error().texto()};
  }
  if (envio_->estado().tipo == files::EstadoRemetente::Tipo::Concluida) {
    // Name and size are copied out first, because reset destroys the sender that holds them.
    DownloadConcluido fim{envio_->nome(), envio_->tamanho()};
    envio_.reset();
    return fim;
  }
  return std::nullopt;
}

// Reports only while the send is active, whereas id answers for as long as a sender is held, even
// an ended one.
std::optional<Andamento> DownloadDoHost::progresso_do_download() const {
  if (!envio_ || !envio_->estado().ativo()) return std::nullopt;
  return Andamento{envio_->nome(), envio_->id(), envio_->bytes_enviados(), envio_->tamanho(), false};
}

std::optional<TransferId> DownloadDoHost::id() const {
  if (!envio_) return std::nullopt;
  return envio_->id();
}

}  // namespace qor::host
