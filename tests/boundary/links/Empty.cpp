// A source for the link probe's libraries, which are configured, never built.
