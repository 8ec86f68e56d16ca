-- The accounts, as the SQLite store keeps them. Text is the player's bytes as the lobby sends them,
-- not always UTF-8, so it is stored as bytes whatever the database's encoding.
CREATE TABLE accounts (
    name BYTEA NOT NULL PRIMARY KEY,
    password_hash BYTEA NOT NULL,
    silenced_until BIGINT NOT NULL DEFAULT 0,
    first_name BYTEA NOT NULL DEFAULT '',
    last_name BYTEA NOT NULL DEFAULT '',
    city BYTEA NOT NULL DEFAULT '',
    country BYTEA NOT NULL DEFAULT '',
    email BYTEA NOT NULL DEFAULT '',
    home_page BYTEA NOT NULL DEFAULT '',
    icq BYTEA NOT NULL DEFAULT '',
    comments BYTEA NOT NULL DEFAULT '',
    gender BYTEA NOT NULL DEFAULT '',
    hat BYTEA NOT NULL DEFAULT '1',
    account_class BYTEA NOT NULL DEFAULT 'W',
    extra BYTEA NOT NULL DEFAULT '',
    login_count INTEGER NOT NULL DEFAULT 0,
    other_number INTEGER NOT NULL DEFAULT 0,
    minutes_played INTEGER NOT NULL DEFAULT 0,
    silence_left INTEGER NOT NULL DEFAULT 0,
    first_login DOUBLE PRECISION NOT NULL DEFAULT 0,
    other_date DOUBLE PRECISION NOT NULL DEFAULT 0,
    member_since DOUBLE PRECISION NOT NULL DEFAULT 0,
    server_date DOUBLE PRECISION NOT NULL DEFAULT 0
);
-- Keeps a second account from differing from one only in letter case, and finds such a one, on every
-- server at once. The escape form leaves ASCII as it is and writes other bytes as digits, so lower()
-- folds A to Z only, whatever the database's locale: the same names clash as in the SQLite store.
CREATE UNIQUE INDEX accounts_name_nocase ON accounts (lower(encode(name, 'escape')));
