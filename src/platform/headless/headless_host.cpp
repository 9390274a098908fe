// The headless machine lands here.
