#include "qor-host/clipboard_ole/clipboard_ole.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>

#include "qor-base/log.hpp"

namespace qor::host {

namespace {
constexpr std::string_view kAlvo = "qor_host::clipboard_ole";
}

struct ClipboardOle::Compartilhado {
  std::mutex caixa_m;
  std::optional<OfertaPendente> caixa_de_oferta;

  std::mutex fila_m;
  std::deque<std::uint32_t> mensagens;
  bool fechada = false;  // the thread has left its loop
  int acordar = -1;      // eventfd: a message is waiting

  Compartilhado() : acordar(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Compartilhado() {
    if (acordar >= 0) ::close(acordar);
  }

  std::expected<void, ErroDoClipboardOle> postar(std::uint32_t mensagem) {
    {
      std::scoped_lock l(fila_m);
      if (fechada) return std::unexpected(ErroDoClipboardOle{ErroDoClipboardOle::Tipo::Outro,
                                                             "a thread de clipboard já terminou"});
      mensagens.push_back(mensagem);
    }
    const std::uint64_t um = 1;
    if (::write(acordar, &um, sizeof um) < 0 && errno != EAGAIN)
      return std::unexpected(ErroDoClipboardOle{ErroDoClipboardOle::Tipo::Sistema, std::strerror(errno)});
    return {};
  }
  std::deque<std::uint32_t> tirar_mensagens() {
    std::uint64_t n = 0;
    (void)!::read(acordar, &n, sizeof n);
    std::scoped_lock l(fila_m);
    return std::exchange(mensagens, {});
  }
  void fechar() {
    std::scoped_lock l(fila_m);
    fechada = true;
    mensagens.clear();
  }
};

namespace {

using Compartilhado = ClipboardOle::Compartilhado;

void tratar_oferta(Compartilhado& c, Apartamento& apartamento, std::chrono::milliseconds espera) {
  std::optional<OfertaPendente> oferta;
  {
    std::scoped_lock l(c.caixa_m);
    oferta.swap(c.caixa_de_oferta);
  }
  if (!oferta) return;
  const auto n = oferta->arquivos.size();
  auto objeto = ObjetoDeDados::novo(std::move(oferta->arquivos), std::move(oferta->provedor), espera);
  if (auto r = apartamento.anunciar(std::move(objeto)); !r)
    QOR_LOG_WARN(kAlvo, "não consegui anunciar os arquivos", log::campo("erro", r.error()));
  else
    QOR_LOG_INFO(kAlvo, "arquivos do Ctrl+C anunciados na área de transferência (nenhum byte transferido ainda)",
                 log::campo("n", n));
}

// The thread's body: the start report goes out once the clipboard is open,
// so every message posted after `iniciar` returns finds the loop in place.
void executar(std::shared_ptr<Compartilhado> c, AbrirApartamento abrir,
              std::promise<std::optional<std::uint32_t>> relato, std::chrono::milliseconds espera) {
  auto apartamento = abrir();
  if (!apartamento) {
    QOR_LOG_ERROR(kAlvo, "não consegui inicializar o OLE; sem clipboard de arquivo nesta sessão",
                  log::campo("erro", apartamento.error()));
    c->fechar();
    relato.set_value(std::nullopt);
    return;
  }
  const auto id = static_cast<std::uint32_t>(::gettid());
  relato.set_value(id);
  QOR_LOG_INFO(kAlvo, "thread do clipboard OLE no ar", log::campo("thread", id));

  auto& a = **apartamento;
  for (bool seguir = true; seguir;) {
    for (auto m : c->tirar_mensagens()) {
      if (m == kParar) {
        seguir = false;
        break;
      }
      if (m == kHaOferta) tratar_oferta(*c, a, espera);
    }
    if (!seguir) break;
    if (!a.despachar()) break;
    pollfd p[2] = {{c->acordar, POLLIN, 0}, {a.descritor(), POLLIN, 0}};
    ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
  }
  c->fechar();
  a.esvaziar();
  apartamento->reset();
  QOR_LOG_INFO(kAlvo, "thread do clipboard OLE encerrada");
}

}  // namespace

std::expected<ClipboardOle, ErroDoClipboardOle> ClipboardOle::iniciar(AbrirApartamento abrir,
                                                                      std::chrono::milliseconds espera) {
  auto c = std::make_shared<Compartilhado>();
  if (c->acordar < 0) return std::unexpected(ErroDoClipboardOle{ErroDoClipboardOle::Tipo::Sistema, std::strerror(errno)});
  std::promise<std::optional<std::uint32_t>> relato;
  auto futuro = relato.get_future();
  auto t = ThreadNomeada::iniciar("qor-clip-ole", [c, abrir = std::move(abrir), relato = std::move(relato),
                                                   espera]() mutable {
    executar(std::move(c), std::move(abrir), std::move(relato), espera);
  });
  if (!t) return std::unexpected(ErroDoClipboardOle{ErroDoClipboardOle::Tipo::Sistema, t.error()});
  std::optional<std::uint32_t> id;
  try {
    id = futuro.get();
  } catch (const std::future_error&) {
    // The body ended without a report (an exception on the thread).
  }
  if (!id) {
    if (auto falha = t->juntar()) QOR_LOG_WARN(kAlvo, "a thread de clipboard falhou", log::campo("erro", *falha));
    return std::unexpected(ErroDoClipboardOle{ErroDoClipboardOle::Tipo::Outro, kComNaoIniciou});
  }
  return ClipboardOle(std::move(c), std::move(*t), *id);
}

ClipboardOle::ClipboardOle(ClipboardOle&&) noexcept = default;

ClipboardOle& ClipboardOle::operator=(ClipboardOle&& outro) noexcept {
  if (this != &outro) {
    encerrar();
    compartilhado_ = std::move(outro.compartilhado_);
    thread_ = std::move(outro.thread_);
    thread_id_ = outro.thread_id_;
  }
  return *this;
}

ClipboardOle::~ClipboardOle() { encerrar(); }

std::expected<void, ErroDoClipboardOle> ClipboardOle::ofertar(std::vector<control::ArquivoOfertado> arquivos,
                                                              ProvedorDeConteudo provedor) {
  if (!compartilhado_)
    return std::unexpected(ErroDoClipboardOle{ErroDoClipboardOle::Tipo::Outro, "a thread de clipboard já terminou"});
  {
    std::scoped_lock l(compartilhado_->caixa_m);
    compartilhado_->caixa_de_oferta = OfertaPendente{std::move(arquivos), std::move(provedor)};
  }
  return compartilhado_->postar(kHaOferta);
}

void ClipboardOle::encerrar() {
  if (!thread_.ativa()) return;
  (void)compartilhado_->postar(kParar);
  if (auto falha = thread_.juntar()) QOR_LOG_WARN(kAlvo, "a thread de clipboard falhou", log::campo("erro", *falha));
}

}  // namespace qor::host
