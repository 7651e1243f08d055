#pragma once
// A rendezvous point on one UDP socket: every well-formed request is
// answered with its source address, everything else is dropped. It runs on
// the given context until it is destroyed; destroy it before the context.
#include <expected>
#include <memory>
#include <string>

#include "qor-proto/endereco.hpp"

namespace boost::asio {
class io_context;
}

namespace qor::proto {

struct ErroDeRendezvous {
  std::string mensagem;
  std::string texto() const { return mensagem; }
};

class PontoDeRendezvous {
 public:
  // Binds `local` (port 0 picks a free one) and starts answering.
  static std::expected<std::unique_ptr<PontoDeRendezvous>, ErroDeRendezvous> abrir(boost::asio::io_context& contexto,
                                                                                   const EnderecoSocket& local);
  ~PontoDeRendezvous();
  PontoDeRendezvous(const PontoDeRendezvous&) = delete;
  PontoDeRendezvous& operator=(const PontoDeRendezvous&) = delete;

  EnderecoSocket endereco_local() const { return local_; }

 private:
  struct Estado;
  PontoDeRendezvous(std::shared_ptr<Estado> estado, EnderecoSocket local) : estado_(std::move(estado)), local_(local) {}
  std::shared_ptr<Estado> estado_;
  EnderecoSocket local_;
};

}  // namespace qor::proto
