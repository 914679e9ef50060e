#include "droppednames.h"

#include <QMimeData>
#include <QUrl>

std::vector<QString> DroppedNames(const QMimeData& data) {
  std::vector<QString> names;
  const QList<QUrl> urls = data.urls();
  names.reserve(static_cast<std::size_t>(urls.size()));
  for (const QUrl& url : urls) names.push_back(url.isLocalFile() ? url.toLocalFile() : QString());
  return names;
}
