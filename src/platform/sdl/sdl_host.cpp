// The SDL window lands here.
