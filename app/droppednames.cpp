#include "droppednames.h"

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

namespace {

// As QUrl::toLocalFile builds the name, but from bytes: decoding the path into text would turn
// every byte that is not UTF-8 into a replacement character, the name of no file.
std::string LocalPathBytes(const QUrl& url) {
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const QString host = url.host();
  if (host.isEmpty()) return path.toStdString();
  if (!path.startsWith('/')) path.prepend('/');
  return "//" + host.toStdString() + path.toStdString();
}

}  // namespace

std::vector<std::string> DroppedNames(const QMimeData& data) {
  std::vector<std::string> names;
  const QList<QUrl> urls = data.urls();
  names.reserve(static_cast<std::size_t>(urls.size()));
  for (const QUrl& url : urls) names.push_back(url.isLocalFile() ? LocalPathBytes(url) : "");
  return names;
}
