#include "qor-base/canal.hpp"

#include <boost/asio/io_context.hpp>

namespace qor::detalhe {

boost::asio::any_io_executor executor_sem_laco() {
  // Never run and never destroyed: a channel made on it may outlive main's
  // locals, and its wake-ups only fill a queue nobody reads.
  static auto* contexto = new boost::asio::io_context;
  return contexto->get_executor();
}

}  // namespace qor::detalhe
