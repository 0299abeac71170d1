/*
 * Times one DrawFrame with a GL_TIME_ELAPSED query, using a single query object throughout. Begin
 * collects a finished result without waiting for it, and starts a new query only once that result
 * is `interval` seconds old; End closes the query.
 */
#include "tools/plughost/live/DrawTimer.h"

#include <GL/glew.h>

namespace plughost {

DrawTimer::~DrawTimer() {
  if (query) glDeleteQueries(1, &query);
}

void DrawTimer::Begin() {
  if (!query) glGenQueries(1, &query);
  if (pending) {
    GLint available = 0;
    glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    // Still running: this frame is not timed.
    if (!available) return;
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
    milliseconds = static_cast<double>(nanoseconds) / 1e6;
    pending = false;
    measured = Clock::now();
  }
  if (std::chrono::duration<double>(Clock::now() - measured).count() < interval) return;
  glBeginQuery(GL_TIME_ELAPSED, query);
  timing = true;
}

void DrawTimer::End() {
  if (!timing) return;
  glEndQuery(GL_TIME_ELAPSED);
  timing = false;
  pending = true;
}

}  // namespace plughost
