// The per-frame GL error report.
#pragma once

// Logs at most one pending GL error; returns its code, 0 (GL_NO_ERROR) for none.
unsigned int ReportGLError();
