-- The help database "PhoHlpDB.MDB": one row per help topic; the text is rich text (HTML).
CREATE TABLE Help (
    HelpNo        SMALLINT,
    HelpTopic     TEXT(100),
    HelpText      TEXT
);
CREATE INDEX Help_Help ON Help (HelpNo);
